#!/usr/bin/env python3
"""Aufruf: xswap_call.py [--lib PFAD] --task N BEFEHL...

Sendet Befehle über libXswap.so an einen VELMORA-Task und zeigt die Antworten.

  --lib PFAD   Pfad zu libXswap.so (Vorgabe: build/default/xswap/libXswap.so)
  --task N     Tasknummer
  BEFEHL       z. B. $PLD4711-2 oder #ptn; $END erhält keine Antwort
  --help       diese Hilfe (auch -h und /?)

Beispiel: xswap_call.py --task 7 '$PLD4711-2' '#ptn' '#pot' '$IPNmeier;;;;PM'
"""
import argparse
import ctypes
import os
import sys

TEXT_FIELD = 61440


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_lib = os.path.join(here, "..", "..", "build", "default", "xswap", "libXswap.so")
    if any(arg in ("-h", "--help", "/?") for arg in sys.argv[1:]):
        print(__doc__, end="")
        return
    parser = argparse.ArgumentParser(
        add_help=False, usage="xswap_call.py [--lib PFAD] --task N BEFEHL... (Hilfe mit --help)")
    parser.add_argument("--lib", default=default_lib, help="Pfad zu libXswap.so")
    parser.add_argument("--task", type=int, required=True, help="Tasknummer")
    parser.add_argument("befehle", nargs="+", metavar="BEFEHL", help="z. B. $PLD4711-2 oder #ptn")
    args = parser.parse_args()

    x = ctypes.CDLL(args.lib)
    for name in ("BeginXswapping", "EndXswapping", "SendCmd", "GetRstData"):
        getattr(x, name).restype = ctypes.c_int16
    for name in ("SetExcl", "RstExcl"):
        getattr(x, name).restype = ctypes.c_int32

    if x.BeginXswapping(args.task) != 0:
        sys.exit(f"Keine Antwort vom VELMORA-Task {args.task}")
    if x.SetExcl() != 1:
        sys.exit("VELMORA exklusiv in Benutzung")
    try:
        for command in args.befehle:
            text = (command + "\0").encode("utf-16-le")
            count = ctypes.c_int32(len(text) // 2)
            if x.SendCmd(ctypes.create_string_buffer(text, len(text)), ctypes.byref(count)) != 1:
                sys.exit(f"{command}: Senden fehlgeschlagen")
            if command == "$END":
                print(f"{command} -> (keine Antwort)")
                continue
            buffer = ctypes.create_string_buffer(2 * TEXT_FIELD)
            length = ctypes.c_int32(0)
            if x.GetRstData(buffer, ctypes.byref(length)) != 1:
                sys.exit(f"{command}: keine Antwort")
            reply = buffer.raw[: 2 * max(length.value, 0)].decode("utf-16-le")
            print(f"{command} -> {reply!r}")
    finally:
        x.RstExcl()
        x.EndXswapping()


if __name__ == "__main__":
    main()
