#!/usr/bin/python3
"""Makes the voice worker's shipped model set in OUT: OUT/models/ holds the recognition model (a PocketSphinx
configuration over Debian's US English model), a neutral punctuation network (it predicts no marks and no
capitals), a small lower-case SentencePiece model, and OUT/models.json names them with sizes and SHA-256.

usage: make_model_set.py OUT BASE_URL
"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile

import onnx
from onnx import TensorProto, helper

SPHINX = "/usr/share/pocketsphinx/model/en-us"
RECOGNITION = "en-us-pocketsphinx.transcribe"
NETWORK = "punct_cap_seg_en.onnx"
TOKENIZER = "spe_32k_lc_en.model"
CAP_WIDTH = 16  # capitalisation flags per piece


def write_recognition(path):
    with open(path, "w") as f:
        f.write("# PocketSphinx with Debian's US English acoustic model, dictionary and language model.\n")
        f.write("engine pocketsphinx\n")
        f.write(f"hmm {SPHINX}/en-us\n")
        f.write(f"dict {SPHINX}/cmudict-en-us.dict\n")
        f.write(f"lm {SPHINX}/en-us.lm.bin\n")


def write_tokenizer(prefix):
    """A lower-case unigram model trained on every fourth word of the pronunciation dictionary."""
    words = set()
    with open(f"{SPHINX}/cmudict-en-us.dict", encoding="utf-8", errors="replace") as f:
        for line in f:
            word = line.split(" ", 1)[0].split("(", 1)[0]
            if word and all(c.isalpha() and c.islower() or c == "'" for c in word):
                words.add(word)
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as corpus:
        corpus.write("\n".join(sorted(words)[::4]))
    try:
        subprocess.run(["spm_train", f"--input={corpus.name}", f"--model_prefix={prefix}", "--vocab_size=2000",
                        "--num_threads=1", "--character_coverage=1.0", "--minloglevel=2"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        os.unlink(corpus.name)
    os.unlink(prefix + ".vocab")


def neutral_network():
    """input_ids [1, T] -> (unused, classes [1, T] all 0, caps [1, T, 16] all false, unused)."""
    nodes = [
        helper.make_node("Shape", ["input_ids"], ["shape"]),
        helper.make_node("ConstantOfShape", ["shape"], ["classes"],
                         value=helper.make_tensor("zero", TensorProto.INT64, [1], [0])),
        helper.make_node("Concat", ["shape", "width"], ["cap_shape"], axis=0),
        helper.make_node("ConstantOfShape", ["cap_shape"], ["caps"],
                         value=helper.make_tensor("no", TensorProto.BOOL, [1], [False])),
        helper.make_node("Identity", ["input_ids"], ["unused_first"]),
        helper.make_node("Identity", ["input_ids"], ["unused_last"]),
    ]
    return graph_model("neutral_punctuation", nodes, [
        helper.make_tensor("width", TensorProto.INT64, [1], [CAP_WIDTH])])


def graph_model(name, nodes, initializers):
    graph = helper.make_graph(
        nodes, name,
        [helper.make_tensor_value_info("input_ids", TensorProto.INT64, [1, "T"])],
        [helper.make_tensor_value_info("unused_first", TensorProto.INT64, [1, "T"]),
         helper.make_tensor_value_info("classes", TensorProto.INT64, [1, "T"]),
         helper.make_tensor_value_info("caps", TensorProto.BOOL, [1, "T", CAP_WIDTH]),
         helper.make_tensor_value_info("unused_last", TensorProto.INT64, [1, "T"])],
        initializers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)], producer_name="tesra")
    model.ir_version = 7
    onnx.checker.check_model(model)
    return model


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def main():
    out, base_url = sys.argv[1], sys.argv[2]
    models = os.path.join(out, "models")
    os.makedirs(models, exist_ok=True)
    write_recognition(os.path.join(models, RECOGNITION))
    onnx.save(neutral_network(), os.path.join(models, NETWORK))
    write_tokenizer(os.path.join(models, TOKENIZER[:-len(".model")]))
    files = [{"name": name, "bytes": os.path.getsize(os.path.join(models, name)),
              "sha256": sha256(os.path.join(models, name))} for name in (RECOGNITION, NETWORK, TOKENIZER)]
    manifest = {"base_url": base_url, "version": "tesra-voice-en-1", "files": files}
    tmp = os.path.join(out, "models.json.partial")
    with open(tmp, "w") as f:
        json.dump(manifest, f, indent=2)
        f.write("\n")
    os.replace(tmp, os.path.join(out, "models.json"))


if __name__ == "__main__":
    main()
