/* libtranscribe: the worker's native speech library. Its C interface is the four operations the worker
 * relies on: load a model for the CPU, open a decoder, run it on 16 kHz mono float samples, close both.
 * The model file is a small text file that chooses the engine and names its parts:
 *
 *   engine standin            a deterministic recogniser for tests: one word per steady tone
 *   tone 440 one              (a tone's frequency in Hz, then its word; as many lines as needed)
 *
 *   engine pocketsphinx       CMU PocketSphinx
 *   hmm PATH                  the acoustic model folder
 *   dict PATH                 the pronunciation dictionary
 *   lm PATH | jsgf PATH       a language model, or a JSGF grammar
 *
 * Relative paths are read from the model file's folder; lines starting with '#' are comments. */
#ifndef TESRA_TRANSCRIBE_H
#define TESRA_TRANSCRIBE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct transcribe_model transcribe_model;
typedef struct transcribe_decoder transcribe_decoder;

/* The model, or NULL with *error (static text) saying why. Only the backend "cpu" exists. */
transcribe_model* transcribe_model_load(const char* path, const char* backend, const char** error);
void transcribe_model_close(transcribe_model* model);

/* A decoder on the model; NULL with *error on failure. A decoder is used by one thread at a time. */
transcribe_decoder* transcribe_decoder_open(transcribe_model* model, int threads, const char** error);
void transcribe_decoder_close(transcribe_decoder* decoder);

/* The UTF-8 transcript of 16 kHz mono samples, to be freed with transcribe_text_free; NULL with *error on
 * failure. Timestamps are not offered: `timestamps` must be 0. */
char* transcribe_run(transcribe_decoder* decoder, const float* samples, size_t count, int timestamps,
                     const char** error);
void transcribe_text_free(char* text);

#ifdef __cplusplus
}
#endif

#endif
