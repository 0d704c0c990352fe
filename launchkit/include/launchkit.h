/* launchkit: start a program or an installer and wait for it to end.
 *
 * Command lines are split into words without a shell: blanks and tabs separate words, double quotes
 * group words (the quotes themselves are dropped), and a backslash takes the next character as it
 * stands (so \" is a quote and \\ a backslash). The first word names the program; when it holds no
 * '/', the directories of PATH are searched. The program inherits the caller's environment, current
 * directory and standard descriptors 0-2; no other descriptor reaches it.
 *
 * An exit status has 8 bits on this system: an installer that exits with 3010 ("restart needed") is
 * seen as 194, and one that exits with 1603 as 67. kit_LaunchInstall therefore takes 194 as well as
 * 3010 for "success, restart needed".
 */
#ifndef LAUNCHKIT_H
#define LAUNCHKIT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define KIT_API __attribute__((visibility("default")))
#else
#define KIT_API
#endif

/* Starts the command line and waits until the program ends.
 * Returns 1 when it ran and ended (its exit code is stored in *exitCode); -1 when it did not start
 * (empty command line, program not found or not executable); -2 when waiting for it failed; -3 when
 * it has no exit code because a signal ended it. On every result but 1, *exitCode is left as it was. */
KIT_API int32_t kit_LaunchAppAndWait(char* commandLine, int32_t* exitCode);

/* Runs the installer quietly without letting it restart the machine: the program is the path as it
 * stands (blanks, quotes and backslashes included; not split), with the two arguments "/Q" and "/R:N".
 * Returns 1 when the installer ended with 0 or 3010 (194), -4 when it ended with another code, or the
 * result of kit_LaunchAppAndWait when that is not 1. *restartNeeded is set to 1 for 3010 (194) and to 0
 * for any other exit code; it is left as it was when the installer did not run to its end. */
KIT_API int32_t kit_LaunchInstall(const char* installerPath, int32_t* restartNeeded);

#ifdef __cplusplus
}
#endif

#endif
