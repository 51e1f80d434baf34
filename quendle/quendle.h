/* Quendle: the burn-data library. It turns the programming-settings flags
 * of a program file into an opaque settings block for one device and back.
 * Loaded at run time from the program folder (libQuendle.so); these four
 * functions are its whole interface, looked up by name.
 *
 * The settings block, always 8 bytes (all numbers little-endian):
 *   bytes 0-1  8: the block's length in bytes, this word included
 *   byte  2    flags: 2 blank check, 4 program, 8 verify, other bits kept
 *              as given; bit 4 (16) is never set by the library: a program
 *              file sets it when user-specified data follows the block and
 *              clears it again before parsing (a block with it set fails)
 *   byte  3    1: the block format's version
 *   bytes 4-7  CRC-32 (reflected polynomial 0xEDB88320, initial value and
 *              final XOR 0xFFFFFFFF, as zlib's crc32) over the device key
 *              followed by bytes 0-3
 * The device key is the name up to its first "_" with ASCII letters folded
 * to upper case, other bytes as given. A program file outputs its block
 * under the name cut before "_" but parses it under the whole name, and
 * device names match without case everywhere else, so "tq3307_SOP8" reads a
 * block made for "TQ3307". A name that is empty or starts with "_" has no
 * key and cannot be prepared; a failed CreateSmartBurn leaves no device
 * prepared, so output and parse fail until the next successful one.
 * Parsing reads the length word first and refuses any but 8, so it never
 * reads past a block's own length; a wrong version or a check that does not
 * match (another device, a damaged byte) fails as well.
 *
 * One device is prepared at a time; not thread-safe. */
#ifndef QUENDLE_H
#define QUENDLE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Prepares the library for a device (NUL-terminated 8-bit name). Nonzero on success. */
int CreateSmartBurn(const char* deviceName);

/* The settings block for `flags` (bit 4 cleared by the caller) and the
 * prepared device. The block stays owned by the library until the next call.
 * Nonzero on success. */
int OutputSmartBurnData(unsigned char flags, unsigned char** block, int* length);

/* Decodes a settings block as stored in a program file for the prepared
 * device into `*flags` (0 on entry). Nonzero on success; a block made for
 * another device or a damaged block fails. */
int ParseSmartBurnData(unsigned char* flags, const unsigned char* block);

/* Releases what the library holds; called once before it is unloaded. */
void DestroySmartBurn(void);

#ifdef __cplusplus
}
#endif

#endif
