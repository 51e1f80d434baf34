/* A burn-data library for the program file tests: it logs every call with
 * what it was given, can be told to fail, and is built a second time without
 * ParseSmartBurnData (STAND_IN_WITHOUT_PARSE) for the load checks.
 *
 * Its block: length word 5, the flags, a tag of the device (the sum of the
 * name's bytes before any "_", so a variant parses its base device's block)
 * and a marker byte. */
#include "quendle/quendle.h"

#include <stdio.h>
#include <string.h>

#define LOG_SIZE 4096

static char g_log[LOG_SIZE];
static unsigned char g_tag;
static unsigned char g_block[5];
static int g_failOutput;

static void Log(const char* text) {
    const size_t used = strlen(g_log);
    snprintf(g_log + used, LOG_SIZE - used, "%s ", text);
}

__attribute__((visibility("default"))) const char* StandInLog(void) { return g_log; }
__attribute__((visibility("default"))) void StandInReset(void) {
    g_log[0] = '\0';
    g_failOutput = 0;
}
__attribute__((visibility("default"))) void StandInFailOutput(int fail) { g_failOutput = fail; }

int CreateSmartBurn(const char* deviceName) {
    char entry[300];
    snprintf(entry, sizeof entry, "create:%s", deviceName);
    Log(entry);
    g_tag = 0;
    for (const char* c = deviceName; *c && *c != '_'; ++c)
        g_tag = (unsigned char)(g_tag + (unsigned char)*c);
    return 1;
}

int OutputSmartBurnData(unsigned char flags, unsigned char** block, int* length) {
    char entry[32];
    snprintf(entry, sizeof entry, "output:%d", flags);
    Log(entry);
    if (g_failOutput)
        return 0;
    g_block[0] = 5;
    g_block[1] = 0;
    g_block[2] = flags;
    g_block[3] = g_tag;
    g_block[4] = 'Q';
    *block = g_block;
    *length = 5;
    return 1;
}

#ifndef STAND_IN_WITHOUT_PARSE
int ParseSmartBurnData(unsigned char* flags, const unsigned char* block) {
    char entry[32];
    const int length = block[0] | block[1] << 8;
    if (length != 5 || block[3] != g_tag || block[4] != 'Q') {
        Log("parse:refused");
        return 0;
    }
    *flags = block[2];
    snprintf(entry, sizeof entry, "parse:%d", *flags);
    Log(entry);
    return 1;
}
#endif

void DestroySmartBurn(void) { Log("destroy"); }
