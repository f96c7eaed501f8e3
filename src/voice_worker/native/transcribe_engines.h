/* The engines behind libtranscribe's interface; each model file names one of them. */
#ifndef TESRA_TRANSCRIBE_ENGINES_H
#define TESRA_TRANSCRIBE_ENGINES_H

#include <stddef.h>

#define TRANSCRIBE_MAX_TONES 64
#define TRANSCRIBE_MAX_PATH 4096

typedef enum { ENGINE_STANDIN, ENGINE_POCKETSPHINX } transcribe_engine;

struct transcribe_model {
    transcribe_engine engine;
    /* standin */
    int tone_count;
    double tone_hz[TRANSCRIBE_MAX_TONES];
    char tone_word[TRANSCRIBE_MAX_TONES][64];
    /* pocketsphinx */
    char hmm[TRANSCRIBE_MAX_PATH];
    char dict[TRANSCRIBE_MAX_PATH];
    char lm[TRANSCRIBE_MAX_PATH];
    char jsgf[TRANSCRIBE_MAX_PATH];
};

/* Each returns a malloc'd transcript, or NULL with *error set. */
char* standin_run(const struct transcribe_model* model, const float* samples, size_t count, const char** error);

void* sphinx_open(const struct transcribe_model* model, const char** error);
void sphinx_close(void* decoder);
char* sphinx_run(void* decoder, const float* samples, size_t count, const char** error);

#endif
