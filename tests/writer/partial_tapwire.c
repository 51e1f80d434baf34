/* A Tapwire that lacks two of its calls, for the load checks of the writer link. */
#include "tapwire/tapwire.h"

#include <stddef.h>

void* QV_OpenDeviceI(int vendorId, int productId) {
    (void)vendorId;
    (void)productId;
    return NULL;
}
void QV_CloseDevice(void* device) { (void)device; }
int QV_SetUSBCmd(void* device, int length, const unsigned char* command) {
    (void)device;
    (void)length;
    (void)command;
    return 0;
}
int QV_ReadUSB(void* device, unsigned char* buffer, int length) {
    (void)device;
    (void)buffer;
    (void)length;
    return 0;
}
int QV_WriteUSB(void* device, const unsigned char* data, int length) {
    (void)device;
    (void)data;
    (void)length;
    return 0;
}
