/*
 * Tapwire: the USB access library of the writer link, seven C calls looked up
 * by name, and two more for a station that drives several writers at once
 * (a caller without them still works with the first writer). The one header
 * the library and its caller share.
 *
 * Transport. A device is reached through a transport behind these seven
 * calls; today the only one is a local socket to a writer emulator:
 *  - Each running emulator listens on a Unix-domain stream socket "*.sock" in
 *    the socket folder: $PARAMORA_WRITER_DIR when set, else the per-user
 *    folder $XDG_RUNTIME_DIR/paramora-writer (or /tmp/paramora-writer-<uid>
 *    without a runtime folder). The folder must be a directory of the current
 *    user that nobody else may write to; any other folder yields no devices.
 *  - Every message is a frame: a type byte, a 16-bit little-endian payload
 *    length, the payload. The host asks, the device answers each frame:
 *      'H' hello (empty)            -> 'I' product id (16-bit) and a UTF-8 name
 *      'C' command bytes            -> 'K' taken
 *      'A' wanted length (16-bit)   -> 'D' the reply bytes
 *      'W' data bytes               -> 'K' taken, or 'F' refused
 *      'R' wanted length (16-bit)   -> 'D' the data bytes, or 'F' refused
 *  - QV_OpenDeviceI tries the sockets in name order and keeps the first whose
 *    hello names the product id; the device path is the socket's path.
 *    QV_ListDevices lists every socket whose hello names it, in that order,
 *    and QV_OpenDevicePath opens one of them by the path listed; a path that
 *    is not a socket of the socket folder opens nothing.
 * A hardware transport joins behind the same calls by adding another way to
 * open a handle; the callers never see the difference.
 *
 * Results: nonzero means done. A reply or read of another length than asked,
 * a vanished device or a device that stays silent for two seconds gives 0,
 * never a partial buffer. Handles are independent: closing one never touches
 * another, and any thread may use a handle as long as one thread at a time does.
 */
#ifndef TAPWIRE_TAPWIRE_H
#define TAPWIRE_TAPWIRE_H

#if defined(_WIN32)
#define QV_EXPORT __declspec(dllexport)
#else
#define QV_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The device handle is opaque; null when no device of that id answers. */
QV_EXPORT void* QV_OpenDeviceI(int vendorId, int productId);
QV_EXPORT void QV_CloseDevice(void* device);
/* A command or poll packet of `length` bytes. */
QV_EXPORT int QV_SetUSBCmd(void* device, int length, const unsigned char* command);
/* The device's reply; succeeds only when it is exactly `length` bytes. */
QV_EXPORT int QV_GetUSBAck(void* device, int length, unsigned char* reply);
/* Bulk data from the device; succeeds only with exactly `length` bytes. */
QV_EXPORT int QV_ReadUSB(void* device, unsigned char* buffer, int length);
/* Bulk data to the device. */
QV_EXPORT int QV_WriteUSB(void* device, const unsigned char* data, int length);
/* The path of the device opened last; valid until the next open. */
QV_EXPORT const char* QV_GetOpenDevicePath(void);
/* The paths of the devices of `productId` present now, in the order QV_OpenDeviceI tries them, each ended
   by a NUL, into `paths` of `size` bytes; returns how many, or -1 when they do not fit (nothing written). */
QV_EXPORT int QV_ListDevices(int vendorId, int productId, char* paths, int size);
/* The device at `path` when its hello names `productId`; null otherwise. Leaves QV_GetOpenDevicePath as is. */
QV_EXPORT void* QV_OpenDevicePath(int vendorId, int productId, const char* path);

#ifdef __cplusplus
}
#endif

#endif
