/* The stand-in engine: every steady tone of at least 60 ms becomes the word its frequency names in the
 * model file, so tests can speak known sentences with sine waves and get exact text back. */
#include "transcribe_engines.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#define FRAME 320    /* 20 ms at 16 kHz */
#define MIN_FRAMES 3 /* a tone shorter than 60 ms is noise */
#define VOICED_RMS 0.01
#define TOLERANCE 0.06 /* a tone within 6 % of a table frequency names its word */

static double frame_rms(const float* samples, size_t count) {
    double squares = 0;
    for (size_t i = 0; i < count; ++i)
        squares += (double)samples[i] * samples[i];
    return count ? sqrt(squares / (double)count) : 0;
}

/* Frequency from the zero crossings of a steady tone. */
static double tone_hz(const float* samples, size_t count) {
    size_t crossings = 0;
    for (size_t i = 1; i < count; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    return (double)crossings * 16000.0 / (2.0 * (double)count);
}

static const char* word_for(const struct transcribe_model* model, double hz) {
    const char* best = NULL;
    double best_gap = 0;
    for (int i = 0; i < model->tone_count; ++i) {
        const double gap = fabs(hz - model->tone_hz[i]);
        if (gap <= TOLERANCE * model->tone_hz[i] && (!best || gap < best_gap)) {
            best = model->tone_word[i];
            best_gap = gap;
        }
    }
    return best;
}

static void append_word(char** text, size_t* length, const char* word) {
    const size_t add = strlen(word) + (*length ? 1 : 0);
    *text = realloc(*text, *length + add + 1);
    if (*length) (*text)[(*length)++] = ' ';
    memcpy(*text + *length, word, strlen(word) + 1);
    *length += strlen(word);
}

char* standin_run(const struct transcribe_model* model, const float* samples, size_t count, const char** error) {
    (void)error;
    char* text = calloc(1, 1);
    size_t length = 0;
    size_t run_start = 0, run_frames = 0;
    const size_t frames = count / FRAME;
    for (size_t f = 0; f <= frames; ++f) {
        const int voiced = f < frames && frame_rms(samples + f * FRAME, FRAME) > VOICED_RMS;
        if (voiced) {
            if (run_frames++ == 0) run_start = f;
            continue;
        }
        if (run_frames >= MIN_FRAMES) {
            /* The first and last frames of a tone may be cut off mid-period; measure its middle. */
            const float* middle = samples + (run_start + 1) * FRAME;
            const char* word = word_for(model, tone_hz(middle, (run_frames - 2) * FRAME));
            if (word) append_word(&text, &length, word);
        }
        run_frames = 0;
    }
    return text;
}
