/* The PocketSphinx engine: a decoder made from the model file's acoustic model, dictionary and language
 * model or grammar, fed 16-bit samples. */
#include "transcribe_engines.h"

#include <pocketsphinx.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

/* Keeps a PocketSphinx decoder and its configuration together behind the untyped handle that the
   callers pass around. sphinx_open builds the pair, sphinx_run decodes one whole utterance per
   call on it, and sphinx_close releases both. Failures come back as NULL with a fixed message in
   *error, which the caller must not free. */
struct sphinx {
    cmd_ln_t* config;
    ps_decoder_t* decoder;
};

void* sphinx_open(const struct transcribe_model* model, const char** error) {
    /* A grammar wins over a language model when both are set, the same choice
       transcribe_model_load makes when it checks the files. */
    const int grammar = model->jsgf[0] != '\0';
    cmd_ln_t* config =
        cmd_ln_init(NULL, ps_args(), TRUE, "-hmm", model->hmm, "-dict", model->dict, grammar ? "-jsgf" : "-lm",
                    grammar ? model->jsgf : model->lm, "-logfn", "/dev/null", NULL);
    if (!config) {
        *error = "pocketsphinx rejected its configuration";
        return NULL;
    }
    ps_decoder_t* decoder = ps_init(config);
    if (!decoder) {
        cmd_ln_free_r(config);
        *error = "pocketsphinx could not load its model";
        return NULL;
    }
    struct sphinx* s = calloc(1, sizeof *s);
    s->config = config;
    s->decoder = decoder;
    return s;
}

void sphinx_close(void* handle) {
    struct sphinx* s = handle;
    ps_free(s->decoder);
    cmd_ln_free_r(s->config);
    free(s);
}

char* sphinx_run(void* handle, const float* samples, size_t count, const char** error) {
    struct sphinx* s = handle;
    int16* pcm = malloc((count ? count : 1) * sizeof *pcm);
    for (size_t i = 0; i < count; ++i) {
        /* Clipping keeps the product within 16 bits: 1.2 becomes 1.0 and then 32767, where
           unclipped it would be about 39320. */
        const float clipped = samples[i] > 1.0f ? 1.0f : samples[i] < -1.0f ? -1.0f : samples[i];
        pcm[i] = (int16)lrintf(clipped * 32767.0f);
    }
    int ok = ps_start_utt(s->decoder) >= 0 && ps_process_raw(s->decoder, pcm, count, FALSE, TRUE) >= 0 &&
             ps_end_utt(s->decoder) >= 0;
    free(pcm);
    if (!ok) {
        *error = "pocketsphinx failed to decode";
        return NULL;
    }
    int32 score = 0;
    const char* hyp = ps_get_hyp(s->decoder, &score);
    /* The hypothesis belongs to the decoder, so the caller gets its own copy. No hypothesis gives
       "", since NULL means failure. */
    return strdup(hyp ? hyp : "");
}
