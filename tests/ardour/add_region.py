#!/usr/bin/env python3
"""Adds a mono WAV file to a saved Ardour 7 session as one region at the
start of the track "Mono": a Source naming the file where it lies, a
whole-file Region, and a playlist Region with fades and envelope off, so the
track plays the file's samples unchanged. Ardour's session interpreter has no
import call, so the session file is edited and then reloaded.

usage: add_region.py SESSION.ardour FILE.wav FRAMES RATE
"""
import sys
import xml.etree.ElementTree as ET

SUPERCLOCK_PER_SECOND = 282240000


def main():
    session, wav, frames, rate = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    if SUPERCLOCK_PER_SECOND % rate:
        sys.exit("add_region.py: %d Hz is not a whole number of superclock ticks" % rate)
    length = frames * (SUPERCLOCK_PER_SECOND // rate)
    tree = ET.parse(session)
    root = tree.getroot()
    counter = int(root.get("id-counter"))
    source_id, whole_id, region_id = counter + 1, counter + 2, counter + 3
    root.set("id-counter", str(counter + 4))

    routes = [r for r in root.find("Routes") if r.get("name") == "Mono"]
    if len(routes) != 1:
        sys.exit("add_region.py: no single route named Mono")
    playlist_id = routes[0].get("audio-playlist")
    playlists = [p for p in root.find("Playlists") if p.get("id") == playlist_id]
    if len(playlists) != 1:
        sys.exit("add_region.py: the playlist of Mono is missing")

    ET.SubElement(root.find("Sources"), "Source", {
        "name": wav, "type": "audio", "flags": "", "id": str(source_id), "natural-position": "a0",
        "captured-for": "", "channel": "0", "origin": wav, "gain": "1"})
    region = {
        "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0", "automatic": "0",
        "whole-file": "0", "import": "0", "external": "1", "sync-marked": "0", "left-of-split": "0",
        "right-of-split": "0", "hidden": "0", "position-locked": "0", "valid-transients": "0",
        "start": "a0", "length": "a%d@a0" % length, "sync-position": "a0", "ancestral-start": "a0",
        "ancestral-length": "a0@a0", "stretch": "1", "shift": "1", "layering-index": "0",
        "envelope-active": "0", "default-fade-in": "0", "default-fade-out": "0",
        "fade-in-active": "0", "fade-out-active": "0", "scale-amplitude": "1", "type": "audio",
        "first-edit": "nothing", "source-0": str(source_id), "master-source-0": str(source_id),
        "channels": "1"}
    ET.SubElement(root.find("Regions"), "Region",
                  dict(region, name="signal", id=str(whole_id), **{"whole-file": "1"}))
    ET.SubElement(playlists[0], "Region", dict(region, name="signal.1", id=str(region_id)))
    tree.write(session, encoding="UTF-8", xml_declaration=True)


if __name__ == "__main__":
    main()
