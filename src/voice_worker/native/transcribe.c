/*
 * Implements the C interface over two engines: a text model file is parsed line by line into a
 * transcribe_model, and the engine it names decides what a decoder holds and where transcribe_run
 * sends the samples. A decoder borrows its model, so the model must be closed after it. Functions
 * that can fail return NULL and point *error at a constant string, which the caller must not free.
 */
#include "transcribe.h"

#include "transcribe_engines.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct transcribe_decoder {
    transcribe_model* model;
    void* sphinx;
};

/* Takes off the line ending fgets leaves, and trailing blanks, which would otherwise become part
   of a path. */
static void trim(char* text) {
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '\t'))
        text[--n] = '\0';
}

/* A path from the model file, resolved against the model file's folder unless absolute. */
static int resolve_path(char* out, const char* model_path, const char* value) {
    /* snprintf returns the length it needed, so a result of TRANSCRIBE_MAX_PATH or more means the
       path was cut off and counts as failure. */
    if (value[0] == '/') return snprintf(out, TRANSCRIBE_MAX_PATH, "%s", value) < TRANSCRIBE_MAX_PATH;
    const char* slash = strrchr(model_path, '/');
    /* For "/m/en/model.txt" the folder length is 5, so "dict" becomes "/m/en/dict"; for a bare
       "model.txt" the base is "." and the result "./dict". */
    const int folder = slash ? (int)(slash - model_path) : 1;
    const char* base = slash ? model_path : ".";
    return snprintf(out, TRANSCRIBE_MAX_PATH, "%.*s/%s", folder, base, value) < TRANSCRIBE_MAX_PATH;
}

static int readable(const char* path) {
    FILE* file = fopen(path, "rb");
    if (!file) return 0;
    fclose(file);
    return 1;
}

/* Returns 1 to go on, also for blank lines and comments, and 0 with *error set to stop the load. */
static int parse_line(transcribe_model* model, const char* path, char* line, const char** error) {
    char* key = strtok(line, " \t");
    /* The empty delimiter set returns the whole remainder, so a path with spaces in it stays in
       one piece. */
    char* rest = strtok(NULL, "");
    if (!key || key[0] == '#') return 1;
    while (rest && (*rest == ' ' || *rest == '\t'))
        ++rest;
    if (!rest || !*rest) {
        *error = "model file line without a value";
        return 0;
    }
    if (strcmp(key, "engine") == 0) {
        if (strcmp(rest, "standin") == 0)
            model->engine = ENGINE_STANDIN;
        else if (strcmp(rest, "pocketsphinx") == 0)
            model->engine = ENGINE_POCKETSPHINX;
        else {
            *error = "model file names an unknown engine";
            return 0;
        }
        return 1;
    }
    if (strcmp(key, "tone") == 0) {
        char word[64];
        double hz = 0;
        /* The table's limit is tested before anything is stored, and %63s leaves room for the
           terminator in word. "tone 440 hello" stores 440 and "hello". */
        if (model->tone_count >= TRANSCRIBE_MAX_TONES || sscanf(rest, "%lf %63s", &hz, word) != 2 || hz <= 0) {
            *error = "model file has a malformed tone line";
            return 0;
        }
        model->tone_hz[model->tone_count] = hz;
        memcpy(model->tone_word[model->tone_count], word, sizeof word);
        ++model->tone_count;
        return 1;
    }
    /* A repeated key overwrites the earlier path, so the last line wins. */
    char* slot = strcmp(key, "hmm") == 0    ? model->hmm
                 : strcmp(key, "dict") == 0 ? model->dict
                 : strcmp(key, "lm") == 0   ? model->lm
                 : strcmp(key, "jsgf") == 0 ? model->jsgf
                                            : NULL;
    if (!slot) {
        *error = "model file has an unknown key";
        return 0;
    }
    if (!resolve_path(slot, path, rest)) {
        *error = "model file path too long";
        return 0;
    }
    return 1;
}

transcribe_model* transcribe_model_load(const char* path, const char* backend, const char** error) {
    const char* ignored = NULL;
    /* Lets the code below write *error without a test when the caller passed no pointer. */
    if (!error) error = &ignored;
    if (!backend || strcmp(backend, "cpu") != 0) {
        *error = "only the cpu backend exists";
        return NULL;
    }
    FILE* file = fopen(path, "r");
    if (!file) {
        *error = "cannot open the model file";
        return NULL;
    }
    transcribe_model* model = calloc(1, sizeof *model);
    /* Marks that no engine line has been read yet; zeroed memory alone could look like a real
       engine. The last check after parsing relies on it. */
    model->engine = (transcribe_engine)-1;
    char line[TRANSCRIBE_MAX_PATH + 64];
    int ok = 1;
    while (ok && fgets(line, sizeof line, file)) {
        trim(line);
        ok = parse_line(model, path, line, error);
    }
    fclose(file);
    if (ok && model->engine == ENGINE_STANDIN && model->tone_count == 0) {
        *error = "standin model without tones";
        ok = 0;
    } else if (ok && model->engine == ENGINE_POCKETSPHINX) {
        const char* grammar = model->jsgf[0] ? model->jsgf : model->lm;
        /* Unset paths are empty strings because the model was zeroed. hmm is only checked for
           being set; loading it is left to sphinx_open. */
        if (!model->hmm[0] || !model->dict[0] || !grammar[0]) {
            *error = "pocketsphinx model needs hmm, dict and lm or jsgf";
            ok = 0;
        } else if (!readable(model->dict) || !readable(grammar)) {
            *error = "a pocketsphinx model part is missing";
            ok = 0;
        }
    } else if (ok && model->engine != ENGINE_STANDIN) {
        *error = "model file names no engine";
        ok = 0;
    }
    if (!ok) {
        free(model);
        return NULL;
    }
    return model;
}

void transcribe_model_close(transcribe_model* model) { free(model); }

transcribe_decoder* transcribe_decoder_open(transcribe_model* model, int threads, const char** error) {
    const char* ignored = NULL;
    if (!error) error = &ignored;
    (void)threads; /* neither engine runs threads of its own */
    if (!model) {
        *error = "no model";
        return NULL;
    }
    transcribe_decoder* decoder = calloc(1, sizeof *decoder);
    decoder->model = model;
    if (model->engine == ENGINE_POCKETSPHINX) {
        decoder->sphinx = sphinx_open(model, error);
        if (!decoder->sphinx) {
            free(decoder);
            return NULL;
        }
    }
    return decoder;
}

void transcribe_decoder_close(transcribe_decoder* decoder) {
    if (!decoder) return;
    if (decoder->sphinx) sphinx_close(decoder->sphinx);
    free(decoder);
}

char* transcribe_run(transcribe_decoder* decoder, const float* samples, size_t count, int timestamps,
                     const char** error) {
    const char* ignored = NULL;
    if (!error) error = &ignored;
    /* A null sample pointer is allowed when count is 0. */
    if (!decoder || (!samples && count > 0)) {
        *error = "no decoder or no samples";
        return NULL;
    }
    if (timestamps) {
        *error = "timestamps are not offered";
        return NULL;
    }
    if (decoder->model->engine == ENGINE_POCKETSPHINX) return sphinx_run(decoder->sphinx, samples, count, error);
    return standin_run(decoder->model, samples, count, error);
}

/* Frees text from either engine, with the same C runtime that allocated it. */
void transcribe_text_free(char* text) { free(text); }
