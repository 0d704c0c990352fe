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

/* Each sends one or more drvControl requests to the session's driver; a driver that does not
 * serve a request answers 8 or 22. Out pointers noted "required" give 5 when null. */

/* IEEE-488. Required: igpibbusstatus result, igpibppoll result, igpibgett1delay delay. */
ORNA_API int igpibbusstatus(int id, int16_t request, int16_t* result);
ORNA_API int igpibatnctl(int id, int16_t state);
ORNA_API int igpibrenctl(int id, int16_t state);
ORNA_API int igpibpassctl(int id, int32_t address);
ORNA_API int igpibppoll(int id, uint32_t* result);
ORNA_API int igpibppollconfig(int id, int32_t configuration);
ORNA_API int igpibllo(int id);
ORNA_API int igpibbusaddr(int id, int32_t address);
ORNA_API int igpibppollresp(int id, int32_t response);
ORNA_API int igpibgett1delay(int id, int16_t* delay);
/* The delay is clamped to 350..2400. */
ORNA_API int igpibsett1delay(int id, int16_t delay);
ORNA_API int igpibpulseifc(int id);
/* Sent in pieces of at most 40 bytes, all under one hold of the session lock. */
ORNA_API int igpibsendcmd(int id, const char* commands, int count);

/* VXI. ivxiservants fills list[0..count-1] with the servants' logical addresses, then -1;
 * ivxiws gives 17 when the driver reports a protocol error (its word goes to error). */
typedef struct __attribute__((packed)) VxiRmInfo
{
	int16_t address;
	char texts[3][16]; /* not necessarily terminated */
	uint16_t values[14];
	uint32_t words[8];
	uint8_t reserved[20];
} VxiRmInfo;
ORNA_API int ivxiwaitnormop(int id);
ORNA_API int ivxitrigon(int id, uint32_t lines);
ORNA_API int ivxitrigoff(int id, uint32_t lines);
ORNA_API int ivxibusstatus(int id, int32_t request, uint32_t* result);
ORNA_API int ivxiservants(int id, int count, int32_t* list);
ORNA_API int ivxiws(int id, uint16_t command, uint16_t* response, uint16_t* error);
ORNA_API int ivxitrigroute(int id, uint32_t source, uint32_t destination);
ORNA_API int ivxigettrigroute(int id, uint32_t source, uint32_t* destination);
ORNA_API int ivxirminfo(int id, int address, VxiRmInfo* record);

/* GPIO. */
ORNA_API int igpioctrl(int id, int32_t request, uint32_t value);
ORNA_API int igpiostat(int id, int32_t request, uint32_t* result);
ORNA_API int igpiosetwidth(int id, int16_t width);
ORNA_API int igpiogetwidth(int id, int16_t* width);

/* RS-232. Requests of iserialctrl/iserialstat and modem lines of iserialmclctrl/iserialmclstat
 * as the serial driver serves them. */
enum
{
	I_SERIAL_BAUD = 1,   /* bits per second */
	I_SERIAL_PARITY = 2, /* I_SERIAL_PAR_* */
	I_SERIAL_STOP = 3,   /* 1 or 2 stop bits */
	I_SERIAL_WIDTH = 4,  /* 5..8 data bits */
	I_SERIAL_FLOW = 5    /* I_SERIAL_FLOW_* */
};
enum
{
	I_SERIAL_PAR_NONE = 0,
	I_SERIAL_PAR_ODD = 1,
	I_SERIAL_PAR_EVEN = 2
};
enum
{
	I_SERIAL_FLOW_NONE = 0,
	I_SERIAL_FLOW_XON = 1,
	I_SERIAL_FLOW_RTS_CTS = 2
};
enum
{
	I_SERIAL_RTS = 1,
	I_SERIAL_DTR = 2,
	I_SERIAL_CTS = 3,
	I_SERIAL_DSR = 4,
	I_SERIAL_DCD = 5,
	I_SERIAL_RI = 6
};
ORNA_API int iserialctrl(int id, int32_t request, uint32_t value);
ORNA_API int iserialstat(int id, int32_t request, uint32_t* result);
ORNA_API int iserialmclctrl(int id, int32_t line, int32_t state);
ORNA_API int iserialmclstat(int id, int32_t line, int32_t* state);
ORNA_API int iserialbreak(int id);

/* PLUX module bus. ipluxinfo fills a 768-byte record; ipluxcmd stores at most size reply bytes
 * and gives the whole reply length in length. */
ORNA_API int ipluxeventmask(int id, uint8_t mask);
ORNA_API int ipluxseterror(int id, uint16_t a, uint16_t b, const char* text, uint16_t c, uint16_t* result);
ORNA_API int ipluxclearerror(int id, uint16_t value);
ORNA_API int ipluxinfo(int id, uint16_t a, uint16_t b, unsigned char* record);
ORNA_API int ipluxmodule(int id, uint16_t a, uint16_t b, uint16_t* result);
ORNA_API int ipluxcmd(int id, uint16_t command, uint8_t a, uint8_t b, char* reply, int size, int* length);
ORNA_API int ipluxsetstb(int id, uint8_t status);

/* LAN gateways. */
ORNA_API int ilantimeout(int id, int32_t timeout);
ORNA_API int ilangettimeout(int id, int32_t* timeout);

/* Memory access. imap returns a null address on failure (igeterrno tells why). */
ORNA_API void* imap(int id, int space, uint32_t start, uint32_t count, void* suggested);
ORNA_API int iunmap(int id, void* address, int space, uint32_t start, uint32_t count);
ORNA_API int imapinfo(int id, int space, uint32_t* base, uint32_t* size);
ORNA_API uint8_t ibpeek(const volatile uint8_t* address);
ORNA_API uint16_t iwpeek(const volatile uint16_t* address);
ORNA_API uint32_t ilpeek(const volatile uint32_t* address);
ORNA_API void ibpoke(volatile uint8_t* address, uint8_t value);
ORNA_API void iwpoke(volatile uint16_t* address, uint16_t value);
ORNA_API void ilpoke(volatile uint32_t* address, uint32_t value);
ORNA_API int igetblockmode(int id, int16_t* mode);

/* Block copy and FIFO transfer; count is in items. Handle 0 copies in the library; so does any
 * session whose driver does not take the transfer. A non-zero swap reverses each item's bytes. */
ORNA_API int ibblockcopy(int id, const void* source, void* destination, uint32_t count);
ORNA_API int iwblockcopy(int id, const void* source, void* destination, uint32_t count, int swap);
ORNA_API int ilblockcopy(int id, const void* source, void* destination, uint32_t count, int swap);
ORNA_API int ibpushfifo(int id, const void* source, void* fifo, uint32_t count);
ORNA_API int iwpushfifo(int id, const void* source, void* fifo, uint32_t count, int swap);
ORNA_API int ilpushfifo(int id, const void* source, void* fifo, uint32_t count, int swap);
ORNA_API int ibpopfifo(int id, const void* fifo, void* destination, uint32_t count);
ORNA_API int iwpopfifo(int id, const void* fifo, void* destination, uint32_t count, int swap);
ORNA_API int ilpopfifo(int id, const void* fifo, void* destination, uint32_t count, int swap);

/* ---- Interrupts and service requests ---- */

/* Handlers run on the driver's thread and may call the library. iintroff holds every handler
 * off until the matching iintron (nestable, process-wide); iwaithdlr waits at most timeout
 * milliseconds until any handler has run, letting held-off handlers run meanwhile (15 if none). */
typedef void (*SrqHandler)(int id);
typedef void (*IntrHandler)(int id, int reason, int value);
ORNA_API int ionsrq(int id, SrqHandler handler);
ORNA_API int igetonsrq(int id, SrqHandler* handler);
ORNA_API int ionintr(int id, IntrHandler handler);
ORNA_API int igetonintr(int id, IntrHandler* handler);
ORNA_API int isetintr(int id, int number, int value);
ORNA_API int iintroff(void);
ORNA_API int iintron(void);
ORNA_API int iwaithdlr(int32_t timeout);

#ifdef __cplusplus
}
#endif

#endif
