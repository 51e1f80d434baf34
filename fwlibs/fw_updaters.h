/*
 * The firmware updater libraries, loaded at run time from the program folder
 * and looked up by name: the one header they and their caller share.
 *
 *   libTanloIap.so   updates a device of the adapter family from a file
 *   libMarrowby.so   loads a firmware file into an image buffer
 *   libTessolan.so   finds the writers and updates one from such a buffer
 *
 * Both updaters reach the device through Tapwire (libTapwire.so beside them,
 * loaded by absolute path) and put the image in with the loader exchange of
 * writer/loader_protocol.h. Every wait has a limit, so an update always
 * ends: a device that is unplugged or stays silent ends it as a failure.
 *
 * Messages. Where a window would receive messages, the caller passes an
 * opaque handle: a pointer to an FwMessageTarget that it keeps alive for the
 * whole update. The libraries give the handle back to its `post` callback
 * with each message, on the thread that runs the update, so the callback
 * must only hand the message on (Paramora posts it as an event to its
 * dialog) and never call back into the library:
 *   1356  wParam: progress position     lParam: progress range maximum    (TanloIap)
 *   1357  lParam: a status code, FW_STATUS_* below                         (TanloIap)
 *   1824  lParam: range minimum in the low, maximum in the high 16 bits    (Tessolan)
 *   1825  lParam: progress position                                        (Tessolan)
 *   1826  lParam: const char*, the language key of the status text, valid
 *         during the call only                                             (Tessolan)
 *
 * Paths are NUL-terminated UTF-8. None of the calls is thread-safe; one
 * update runs at a time.
 */
#ifndef FWLIBS_FW_UPDATERS_H
#define FWLIBS_FW_UPDATERS_H

#include <stdint.h>

#if defined(_WIN32)
#define FW_EXPORT __declspec(dllexport)
#else
#define FW_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FwMessageTarget FwMessageTarget;
struct FwMessageTarget {
    void (*post)(FwMessageTarget* target, unsigned message, uintptr_t wParam, intptr_t lParam);
};

enum {
    FW_MSG_PROGRESS = 1356,
    FW_MSG_STATUS = 1357,
    FW_MSG_RANGE = 1824,
    FW_MSG_POSITION = 1825,
    FW_MSG_STATUS_KEY = 1826
};

/* What an update reached; an update that fails ends on one of the error
 * codes, one that succeeds on FW_STATUS_SUCCESS. */
enum {
    FW_STATUS_ERR_OPENFILE = 1, /* the file cannot be read, is damaged, or is for another family */
    FW_STATUS_ERR_CONNECT = 2,  /* the device cannot be opened, or is gone */
    FW_STATUS_ERR_GETINFO = 3,  /* the device does not say which firmware it runs */
    FW_STATUS_ERR_ERASESIG = 4, /* the device does not take the loader's id: another family's */
    FW_STATUS_ERASING = 5,
    FW_STATUS_ERR_ERASE = 6,
    FW_STATUS_DOWNLOAD = 7,
    FW_STATUS_ERR_DOWNLOAD = 8,
    FW_STATUS_ERR_UPLOAD = 9,    /* not sent by these libraries: the loader checks the image itself */
    FW_STATUS_ERR_VERIFY = 10,   /* the loader refused the image */
    FW_STATUS_ERR_WRITESIG = 11, /* the device did not come back running the new firmware */
    FW_STATUS_SUCCESS = 12
};

/* The language key of a status code; null for any other code. */
static inline const char* FwStatusKey(int code) {
    static const char* const keys[] = {"FWMSG_ERR_OPENFILE", "FWMSG_ERR_CONNECT",  "FWMSG_ERR_GETINFO",
                                       "FWMSG_ERR_ERASESIG", "FWMSG_ERASING",      "FWMSG_ERR_ERASE",
                                       "FWMSG_DOWNLOAD",     "FWMSG_ERR_DOWNLOAD", "FWMSG_ERR_UPLOAD",
                                       "FWMSG_ERR_VERIFY",   "FWMSG_ERR_WRITESIG", "FWMSG_SUCCESS"};
    return code >= 1 && code <= 12 ? keys[code - 1] : 0;
}

/* ---- TanloIap: the adapter family --------------------------------------- */

/* Nonzero: each status is also written to standard error as one line, in
 * the language SetLang chose. Paramora passes 0. */
FW_EXPORT void ShowMsg(int show);
/* The code page of the user's language for those lines: 936 simplified
 * Chinese, 950 traditional Chinese, any other English. */
FW_EXPORT void SetLang(int codePage);
/* The id the device's loader has; an update asks the device for this loader
 * and refuses an image built for another. The interface is always 0. */
FW_EXPORT void SetBLID(int loaderId, int vendorId, int interfaceNumber);
/* A product id the device may show, tried in the order added (at most 8;
 * another vendor or interface is not taken). The ids serve the next
 * UpdateFW, which forgets them. */
FW_EXPORT void AddDevice(int productId, int vendorId, int interfaceNumber);
/* Updates the first added device found with the Intel HEX file. 0 on
 * success, otherwise the status code it failed with. */
FW_EXPORT int UpdateFW(const char* path, FwMessageTarget* target);

/* ---- Marrowby: firmware files -------------------------------------------- */

/* The image buffer: MRB_IMAGE_BUFFER_BYTES bytes; bytes 0-3 the image's
 * flash address, 4-7 its length n, 8-11 the byte sum of its n bytes modulo
 * 2^32 (all little-endian), the image from byte 12 on. */
#define MRB_IMAGE_BUFFER_BYTES 22012
#define MRB_IMAGE_AT 12

/* Reads the Intel HEX file into the zero-filled buffer. The first two
 * arguments are kept for the interface: -1 and an empty text, anything else
 * is refused. -1 on failure (a file that is not whole and consistent, or an
 * image larger than the buffer), otherwise the image's length. */
FW_EXPORT int MRB_LoadFile(int bank, const char* filter, const char* path, unsigned char* buffer);
/* Done with the buffer: it is zero-filled again. */
FW_EXPORT void MRB_ReleaseData(unsigned char* buffer);

/* ---- Tessolan: the writer family ------------------------------------------ */

/* The record of one writer, as TSL_GetWriterInformation fills it. */
#define TSL_RECORD_BYTES 3040
#define TSL_RECORD_PATH_AT 1000 /* the device path, NUL-terminated */
#define TSL_RECORD_PATH_BYTES 1024
#define TSL_RECORD_STATE_AT 3000 /* 32-bit state */
#define TSL_RECORD_PRODUCT_AT 0  /* 16-bit product id it was found under */
#define TSL_RECORD_VERSION_AT 2  /* 16-bit firmware version it reported */
/* The states: 1 runs its firmware; 8 marked for an update (a writer found in
 * its loader is marked already); 0 found but did not answer. */
#define TSL_STATE_READY 1
#define TSL_STATE_UPDATE 8
/* The one record format and update mode there are. */
#define TSL_WRITER_KIND 9
#define TSL_UPDATE_MODE 8

/* The handle that receives the messages; the second argument is kept for
 * the interface and not used. */
FW_EXPORT void TSL_SetMessageHandle(FwMessageTarget* target, void* instance);
/* Looks for the writers now attached; nonzero when the kind is known. */
FW_EXPORT int TSL_InitWriterEnum(int kind);
/* The number of writers found; with `records`, also fills that many records
 * of TSL_RECORD_BYTES each. */
FW_EXPORT int TSL_GetWriterInformation(int kind, unsigned char* records);
/* Updates the writer of a record marked TSL_STATE_UPDATE with the image
 * buffer of MRB_LoadFile. 0 on success, otherwise the status code it
 * failed with. */
FW_EXPORT int TSL_UpdateFireware(const unsigned char* image, unsigned char* record, int mode);

#ifdef __cplusplus
}
#endif

#endif
