/* orna32: instrument I/O library. */
#ifndef ORNA32_H
#define ORNA32_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Sessions, addresses, errors, configuration, raw I/O ---- */

/* Configuration: the INI file named by $ORNA_CONFIG, else /etc/orna/orna.conf, read once. BaseDir
 * names the directory whose "drivers" folder holds the driver modules "<name>32.so"; sections
 * INTF0..INTF299 describe interfaces ("Interface" = type word), "Aliases" maps type words to driver
 * names, "Params" lists each driver's parameter keys, "Devices" maps plain names to addresses.
 * Log lines (orna_put_log) go to syslog as "ORNA Log" and, when $ORNA_LOG_FILE is set, to that file.
 *
 * Addresses: "<interface>[,<primary>[,<secondary>]|,<name>|,cmdr][;<qualifier>][[<name>]][:<remote>]"
 * where <interface> is a symbolic name or an LU number. Handles are 1..255, 0 is failure. Every
 * function may be called from several threads; the error number (igeterrno) is per thread. */

#include <stdint.h>

/* Marks the library's exported functions (everything else is hidden). */
#define ORNA_API __attribute__((visibility("default")))

/* Error numbers (0 = success); igeterrstr gives their texts. */
enum
{
	I_ERR_NOERROR = 0,
	I_ERR_SYNTAX = 1,
	I_ERR_SYMNAME = 2,
	I_ERR_BADADDR = 3,
	I_ERR_BADID = 4,
	I_ERR_PARAM = 5,
	I_ERR_NOCONN = 6,
	I_ERR_NOPERM = 7,
	I_ERR_NOTSUPP = 8,
	I_ERR_NORSRC = 9,
	I_ERR_NOINTF = 10,
	I_ERR_LOCKED = 11,
	I_ERR_NOLOCK = 12,
	I_ERR_BADFMT = 13,
	I_ERR_DATA = 14,
	I_ERR_TIMEOUT = 15,
	I_ERR_OVERFLOW = 16,
	I_ERR_IO = 17,
	I_ERR_OS = 18,
	I_ERR_BADMAP = 19,
	I_ERR_NODEV = 20,
	I_ERR_INVLADDR = 21,
	I_ERR_NOTIMPL = 22,
	I_ERR_ABORTED = 23,
	I_ERR_BADCONFIG = 24,
	I_ERR_NOCMDR = 25,
	I_ERR_VERSION = 26,
	I_ERR_NESTEDIO = 27,
	I_ERR_BUSY = 28,
	I_ERR_INTERNAL = 128,
	I_ERR_INTERRUPT = 129,
	I_ERR_UNKNOWNERR = 130
};

/* Reason bits of a read. */
enum
{
	I_TERM_MAXCNT = 1, /* the buffer was filled */
	I_TERM_CHR = 2,    /* the termination character was read */
	I_TERM_END = 4     /* the END indicator came with the last byte */
};

/* Session types (igetsesstype). */
enum
{
	I_SESS_INTF = 1,
	I_SESS_DEV = 2,
	I_SESS_CMDR = 3
};

/* Interface types (igetintftype) that the bundled drivers report. */
enum
{
	I_INTF_GPIB = 1,
	I_INTF_RS232 = 4,
	I_INTF_LAN = 6
};

/* Called with (session handle, error number) after every failed call when installed with ionerror. */
typedef void (*ErrorHandler)(int id, int error);

/* One configured interface (igetluinfo). */
typedef struct ConfigRecord
{
	int32_t lu;
	char symbolicName[32];
	char driverName[32];
	uint32_t reserved1;
	int32_t reserved2;
	int32_t interfaceNumber1;
	int32_t interfaceNumber2;
	const char* parameters[16]; /* owned by the library */
	uint32_t driverPart[12];    /* for the driver's own use */
} ConfigRecord;

/* Sessions and errors. */
ORNA_API int iopen(const char* address);
ORNA_API int iclose(int id);
ORNA_API int ionerror(ErrorHandler handler);
ORNA_API int igetonerror(ErrorHandler* handler);
ORNA_API void I_ERROR_NO_EXIT(int id, int error);
ORNA_API void I_ERROR_EXIT(int id, int error) __attribute__((noreturn));
ORNA_API int igeterrno(void);
ORNA_API const char* igeterrstr(int error);
ORNA_API void icauseerr(int id, int error, int callHandler);
ORNA_API int itrace(int level);
ORNA_API int isetvberrbase(uint16_t base);
ORNA_API int igetvberrbase(uint16_t* base);
ORNA_API int iversion(int* major, int* minor);
ORNA_API int idrvrversion(int id, int* major, int* minor);
ORNA_API int _ornacleanup(void);

/* Configuration. The LU list ends with -1 and belongs to the library. */
ORNA_API int igetlulist(const int** list);
ORNA_API int igetluinfo(int lu, ConfigRecord* record);
ORNA_API void orna_put_log(const char* text);

/* Raw I/O and device operations. */
ORNA_API int iwrite(int id, const char* data, uint32_t count, int end, uint32_t* written);
ORNA_API int iread(int id, char* buffer, uint32_t size, int* reason, uint32_t* count);
ORNA_API int itermchr(int id, int character);
ORNA_API int igettermchr(int id, int* character);
ORNA_API int itimeout(int id, int32_t timeout);
ORNA_API int igettimeout(int id, int32_t* timeout);
ORNA_API int iclear(int id);
ORNA_API int ilocal(int id);
ORNA_API int iremote(int id);
ORNA_API int ireadstb(int id, unsigned char* status);
ORNA_API int isetstb(int id, unsigned char status);
ORNA_API int itrigger(int id);
ORNA_API int ixtrig(int id, uint32_t selection);
ORNA_API int iabort(int id);
ORNA_API int ilock(int id);
ORNA_API int iunlock(int id);
ORNA_API int isetlockwait(int id, int wait);
ORNA_API int igetlockwait(int id, int* wait);
ORNA_API int ihint(int id, int hint);
ORNA_API int icmd(int id, int code, int bufferSize, int itemSize, void* buffer);
ORNA_API int isetdata(int id, uint32_t data);
ORNA_API int igetdata(int id, uint32_t* data);
ORNA_API int isetcscpidata(int id, uint32_t data);
ORNA_API int igetcscpidata(int id, uint32_t* data);
ORNA_API int igetaddr(int id, const char** address);
ORNA_API int igetdevaddr(int id, int* primary, int* secondary);
ORNA_API int igetintftype(int id, int* type);
ORNA_API int igetsesstype(int id, int* type);
ORNA_API int igetlu(int id, int* lu);
ORNA_API int igetgatewaytype(int id, int* type);
ORNA_API int igetintfsess(int id);
ORNA_API int iswap(void* data, uint32_t count, int size);
ORNA_API int ibeswap(void* data, uint32_t count, int size);
ORNA_API int ileswap(void* data, uint32_t count, int size);

/* ---- Formatted I/O ---- */

#include <stdarg.h>

/* iflush masks. */
enum
{
	I_BUF_READ = 1,          /* discard the rest of the current input message */
	I_BUF_WRITE = 2,         /* send the write buffer */
	I_BUF_DISCARD_READ = 4,  /* drop the read buffer's contents */
	I_BUF_DISCARD_WRITE = 8, /* drop the write buffer's contents */
	I_BUF_WRITE_END = 16     /* send the write buffer with END on its last byte */
};

/* Formatting and parsing; the result is the number of conversions done (an error stops the call and
 * is reported through igeterrno and the ErrorHandler). The memory forms take no size: the caller's
 * buffer must hold the whole text and its terminator. */
ORNA_API int iprintf(int id, const char* format, ...);
ORNA_API int ivprintf(int id, const char* format, va_list args);
ORNA_API int isprintf(char* buffer, const char* format, ...);
ORNA_API int isvprintf(char* buffer, const char* format, va_list args);
ORNA_API int iscanf(int id, const char* format, ...);
ORNA_API int ivscanf(int id, const char* format, va_list args);
ORNA_API int isscanf(const char* text, const char* format, ...);
ORNA_API int isvscanf(const char* text, const char* format, va_list args);
ORNA_API int ipromptf(int id, const char* writeFormat, const char* readFormat, ...);
ORNA_API int ivpromptf(int id, const char* writeFormat, const char* readFormat, va_list args);

/* Buffered bytes; these return an error number. isetbuf/isetubuf masks: 1 read buffer, 2 write
 * buffer; a negative size flushes that buffer at the end of every formatted call. */
ORNA_API int ifwrite(int id, const char* data, uint32_t count, int end, uint32_t* taken);
ORNA_API int ifread(int id, char* buffer, uint32_t size, int* reason, uint32_t* count);
ORNA_API int iflush(int id, int mask);
ORNA_API int isetbuf(int id, int mask, int size);
ORNA_API int isetubuf(int id, int mask, int size, char* buffer);

/* ---- Interface-specific operations ---- */

/* ---- Interrupts and service requests ---- */

#ifdef __cplusplus
}
#endif

#endif
