#!/usr/bin/env python3
"""The plug-in's state in a saved Ardour 7 session.

  session_state.py check SESSION.ardour CUTOFF Q
      The processor's component state that Ardour saved (the "Comp" entry of
      the VST 3 preset blob in the plug-in's <chunk>) must be exactly the
      eight bytes of the two floats CUTOFF and Q, little-endian.
  session_state.py forget SESSION.ardour
      Sets Ardour's own copies of the parameter values (<Port> and the
      Controllables) to the defaults, so that after a reload only the
      component state can bring the saved values back.
"""
import base64
import struct
import sys
import xml.etree.ElementTree as ET

NAME = "Quillstone 2nd-order allpass example"
DEFAULTS = {"1784049613": "1000", "113": "0.5"}  # ParamID: plain default
CONTROLLABLE_DEFAULTS = {"Cutoff": "1000", "Q": "0.5"}


def plugin_node(root):
    nodes = [p for p in root.iter("Processor") if p.get("type") == "vst3" and p.get("name") == NAME]
    if len(nodes) != 1:
        sys.exit("session_state: %d processors named %s" % (len(nodes), NAME))
    return nodes[0]


def component_state(blob):
    # VST 3 preset layout: "VST3", version (int32), class id (32 ASCII
    # characters), offset of the chunk list (int64); the list is "List",
    # a count (int32) and entries of id (4 characters), offset and size (int64).
    if blob[:4] != b"VST3":
        sys.exit("session_state: the chunk is not a VST 3 preset blob")
    (list_at,) = struct.unpack_from("<q", blob, 40)
    if blob[list_at:list_at + 4] != b"List":
        sys.exit("session_state: no chunk list")
    (count,) = struct.unpack_from("<i", blob, list_at + 4)
    for i in range(count):
        cid, offset, size = struct.unpack_from("<4sqq", blob, list_at + 8 + 20 * i)
        if cid == b"Comp":
            return blob[offset:offset + size]
    sys.exit("session_state: no component state in the chunk")


def main():
    command, path = sys.argv[1], sys.argv[2]
    tree = ET.parse(path)
    node = plugin_node(tree.getroot())
    if command == "check":
        want = struct.pack("<ff", float(sys.argv[3]), float(sys.argv[4]))
        chunk = node.find("vst3/chunk")
        if chunk is None:
            sys.exit("session_state: the plug-in has no saved chunk")
        got = component_state(base64.b64decode(chunk.text))
        if got != want:
            sys.exit("session_state: saved component state %s, expected %s" % (got.hex(" "), want.hex(" ")))
        print("session_state: saved component state", got.hex(" "))
    elif command == "forget":
        for port in node.iter("Port"):
            port.set("value", DEFAULTS[port.get("id")])
        for c in node.findall("Controllable"):
            if c.get("name") in CONTROLLABLE_DEFAULTS:
                c.set("value", CONTROLLABLE_DEFAULTS[c.get("name")])
        tree.write(path, encoding="UTF-8", xml_declaration=True)
    else:
        sys.exit("usage: session_state.py check|forget SESSION.ardour [CUTOFF Q]")


if __name__ == "__main__":
    main()
