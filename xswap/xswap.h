/* The exports of libXswap.so, the transfer library: a client's conversation with a VELMORA
 * task through the task's transfer area. Results declared 16-bit are int16_t.
 *
 * Order of a conversation: BeginXswapping once; per exchange SetExcl, SendCmd, GetRstData
 * (possibly several pairs), RstExcl; finally EndXswapping. The library keeps one connection
 * per process. */
#ifndef KALIVO_XSWAP_XSWAP_H
#define KALIVO_XSWAP_XSWAP_H

#include <stdint.h>
#ifdef __cplusplus
extern "C" {
typedef char16_t xswap_char16;
#else
#include <uchar.h>
typedef char16_t xswap_char16;
#endif

/* Attaches to task `task` (only the low 16 bits count): 0 attached, -1 failed. */
int16_t BeginXswapping(int32_t task);
/* Detaches; always 0. */
int16_t EndXswapping(void);
/* Takes the client mutex (waits up to 5 s): 1 owned, 0 not (also when it was abandoned). */
int32_t SetExcl(void);
/* Releases the client mutex: 1 released, 0 failed. */
int32_t RstExcl(void);
/* Sends *count UTF-16 units of `text`, the terminating NUL counted: 1 sent, 0 failed. */
int16_t SendCmd(const xswap_char16* text, const int32_t* count);
/* Waits for the reply: its length in *count (-1 when it could not be converted), its text in
 * `buffer` (not NUL-terminated): 1 read, 0 failed. */
int16_t GetRstData(xswap_char16* buffer, int32_t* count);
/* Nothing to switch off on Linux: 1. */
int16_t NoForeGroundLockTimeout(void);

#ifdef __cplusplus
}
#endif
#endif
