/* orna32 driver module interface: what liborna32 hands to and expects from a driver module.
 *
 * A driver module "<name>32.so" in "<BaseDir>/drivers" exports
 *     int <name>_getentry(DriverArea* area, ConfigRecord* config);
 * which fills area->table. Every entry returns an error number of orna32.h (0 = success). */
#ifndef ORNA32DRV_H
#define ORNA32DRV_H

#include "orna32.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* SessionFlags bits passed with every driver call. */
enum
{
	ORNA_FLAG_LOCKWAIT = 0x1, /* wait for a lock held by another session instead of failing */
	ORNA_FLAG_DEFAULT = 0x2,
	ORNA_FLAG_IO = 0x4,       /* set before every write and read */
	ORNA_FLAG_END = 0x8,      /* this write ends with the END indicator */
	ORNA_FLAG_REASON = 0x40,  /* the caller wants the reason bits of this read */
	ORNA_FLAG_TERMCHR = 0x80, /* the termination character is enabled */
	ORNA_FLAG_HINTS = 0x730
};

/* drvControl request codes. */
enum
{
	ORNA_CTL_CLEAR = 0,
	ORNA_CTL_TRIGGER = 1,
	ORNA_CTL_XTRIG = 2,
	ORNA_CTL_READSTB = 3,
	ORNA_CTL_MAPINFO = 4,
	ORNA_CTL_INTFTYPE = 6,
	ORNA_CTL_SESSTYPE = 7,
	ORNA_CTL_DEVADDR = 8,
	ORNA_CTL_LU = 9,
	ORNA_CTL_LOCAL = 10,
	ORNA_CTL_REMOTE = 11,
	ORNA_CTL_GATEWAYTYPE = 13,
	ORNA_CTL_SETSTB = 14,
	ORNA_CTL_DRVVERSION = 15,
	ORNA_CTL_BLOCKCOPY = 17,
	ORNA_CTL_WHITESPACE = 18,
	ORNA_CTL_BLOCKMODE = 20,
	/* The port families' requests, as igpio*, iserial* and ilan* hand them on. */
	ORNA_CTL_GPIO_CTRL = 0x30000,
	ORNA_CTL_GPIO_STAT = 0x30001,
	ORNA_CTL_GPIO_SETWIDTH = 0x30002,
	ORNA_CTL_GPIO_GETWIDTH = 0x30003,
	ORNA_CTL_SERIAL_CTRL = 0x40000,
	ORNA_CTL_SERIAL_STAT = 0x40001,
	ORNA_CTL_SERIAL_MCLCTRL = 0x40002,
	ORNA_CTL_SERIAL_MCLSTAT = 0x40004,
	ORNA_CTL_SERIAL_BREAK = 0x40008,
	ORNA_CTL_LAN_TIMEOUT = 0x60000,
	ORNA_CTL_LAN_GETTIMEOUT = 0x60001,
	ORNA_CTL_LAN_HOSTNAME = 0x60002
};

/* Primary address values that drvOpen receives besides real bus addresses. */
enum
{
	ORNA_ADDR_NONE = -1,     /* a session on the whole interface */
	ORNA_ADDR_COMMANDER = -2, /* "cmdr" */
	ORNA_ADDR_NAMED = -3      /* the device is named by the device-name argument */
};

/* Called by a driver, on any thread, when an event for the session arrives. */
typedef void (*SrqTrampoline)(void* session);
typedef void (*IntrTrampoline)(void* session, int reason, int value);
/* Told 1 when handlers may run, 0 when they are held off. */
typedef void (*InterruptGate)(int allowed);

typedef struct LibraryCallbacks
{
	void (*registerGate)(InterruptGate gate, int add);
	void (*handlersEnabled)(int* enabled);
	void (*putLog)(const char* text);
} LibraryCallbacks;

typedef struct DriverArea DriverArea;

typedef struct DriverTable
{
	int (*drvOpen)(const char* intf, int primary, int secondary, int qualifier, const char* deviceName,
		const char* remote, ConfigRecord* config, DriverArea* area);
	int (*drvClose)(intptr_t handle);
	int (*drvWrite)(intptr_t handle, uint32_t flags, int32_t timeout, const char* data, uint32_t count,
		uint32_t* written);
	int (*drvRead)(intptr_t handle, uint32_t flags, int32_t timeout, int termChar, char* buffer, uint32_t size,
		uint32_t* count, int* reason);
	int (*drvControl)(intptr_t handle, uint32_t flags, int32_t timeout, int code, int bufferSize, int itemSize,
		void* buffer);
	int (*drvMap)(intptr_t handle, uint32_t flags, int32_t timeout, void** address, int space, uint32_t start,
		uint32_t count);
	int (*drvUnmap)(intptr_t handle, void* address, int space, uint32_t start, uint32_t count);
	int (*drvLock)(intptr_t handle, uint32_t flags, int32_t timeout);
	int (*drvUnlock)(intptr_t handle);
	int (*drvOnSrq)(intptr_t handle, SrqTrampoline trampoline, void* session);
	int (*drvOnIntr)(intptr_t handle, IntrTrampoline trampoline, void* session);
	int (*drvSetIntr)(intptr_t handle, int number, int value);
	int (*drvSetCallbacks)(const LibraryCallbacks* callbacks);
	int (*drvAbort)(intptr_t handle);
} DriverTable;

struct DriverArea
{
	intptr_t handle; /* written by drvOpen, the first argument of every later call */
	ConfigRecord config;
	DriverTable table;
};

typedef int (*GetEntryFunction)(DriverArea* area, ConfigRecord* config);

#ifdef __cplusplus
}
#endif

#endif
