#!/usr/bin/python3
"""Makes a punctuation network whose predictions are per-piece table lookups, so a test knows exactly which
marks and capitals it adds: over the given SentencePiece model, "hello" is capitalised and followed by a
comma, "world" by a full stop, "how" is capitalised and "you" is followed by a question mark.

usage: make_lookup_network.py OUT.onnx TOKENIZER.model
"""
import subprocess
import sys

import onnx
from onnx import TensorProto, helper

CAP_WIDTH = 16
MARKS = {".": 2, ",": 3, "?": 4}
WORDS = {"hello": (True, ","), "world": (False, "."), "how": (True, None), "you": (False, "?")}


def pieces(model, word):
    def encode(fmt):
        out = subprocess.run(["spm_encode", f"--model={model}", f"--output_format={fmt}"], input=word,
                             capture_output=True, text=True, check=True).stdout.split()
        return out
    return list(zip(encode("piece"), map(int, encode("id"))))


def vocab_size(model):
    # One line per piece of the vocabulary.
    out = subprocess.run(["spm_export_vocab", f"--model={model}"], capture_output=True, text=True, check=True)
    return len(out.stdout.splitlines())


def main():
    out, model = sys.argv[1], sys.argv[2]
    size = vocab_size(model)
    classes = [0] * size
    caps = [[False] * CAP_WIDTH for _ in range(size)]
    for word, (capital, mark) in WORDS.items():
        word_pieces = pieces(model, word)
        if capital:
            # The first piece that holds a letter: after the word-start marker, or at its start.
            for piece, pid in word_pieces:
                if piece.startswith("\u2581") and len(piece) > 1:
                    caps[pid][1] = True
                    break
                if not piece.startswith("\u2581"):
                    caps[pid][0] = True
                    break
        if mark:
            classes[word_pieces[-1][1]] = MARKS[mark]
    nodes = [
        helper.make_node("Gather", ["class_table", "input_ids"], ["classes"], axis=0),
        helper.make_node("Gather", ["cap_table", "input_ids"], ["caps"], axis=0),
        helper.make_node("Identity", ["input_ids"], ["unused_first"]),
        helper.make_node("Identity", ["input_ids"], ["unused_last"]),
    ]
    graph = helper.make_graph(
        nodes, "lookup_punctuation",
        [helper.make_tensor_value_info("input_ids", TensorProto.INT64, [1, "T"])],
        [helper.make_tensor_value_info("unused_first", TensorProto.INT64, [1, "T"]),
         helper.make_tensor_value_info("classes", TensorProto.INT64, [1, "T"]),
         helper.make_tensor_value_info("caps", TensorProto.BOOL, [1, "T", CAP_WIDTH]),
         helper.make_tensor_value_info("unused_last", TensorProto.INT64, [1, "T"])],
        [helper.make_tensor("class_table", TensorProto.INT64, [size], classes),
         helper.make_tensor("cap_table", TensorProto.BOOL, [size, CAP_WIDTH], [f for row in caps for f in row])])
    model_proto = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)], producer_name="tesra")
    model_proto.ir_version = 7
    onnx.checker.check_model(model_proto)
    onnx.save(model_proto, out)


if __name__ == "__main__":
    main()
