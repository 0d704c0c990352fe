/* orna32: instrument I/O library. */
#ifndef ORNA32_H
#define ORNA32_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Sessions, addresses, errors, configuration, raw I/O ---- */

/* ---- Formatted I/O ---- */

/* ---- Interface-specific operations ---- */

/* ---- Interrupts and service requests ---- */

#ifdef __cplusplus
}
#endif

#endif
