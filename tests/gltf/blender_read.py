# Run inside Blender (blender -b --factory-startup --python-exit-code 1 --python THIS -- ARGS):
# imports a .glb and writes, for each frame asked for, the world position of each bone's head (the
# joint), as JSON.
#
#   ARGS: FILE.glb FPS FRAMES OUT.json     (FRAMES: "0,1,2,40", the file's frames from 0)
#
# The importer turns the file's Y up into Blender's Z up: a point (x, y, z) of the file lands at
# (x, -z, y); the caller turns them back.
import json
import sys

import bpy
import numpy

# Debian's importer still names numpy.bool, which this numpy no longer has.
numpy.bool = getattr(numpy, "bool", numpy.bool_)

glb, fps, frames, out = sys.argv[sys.argv.index("--") + 1:][:4]
scene = bpy.context.scene
# The importer places the file's seconds on the scene's frames at the scene's rate.
scene.render.fps = int(fps)
scene.render.fps_base = 1
bpy.ops.import_scene.gltf(filepath=glb)
arm = next(o for o in scene.objects if o.type == "ARMATURE")
action = arm.animation_data.action if arm.animation_data else None
keyed = sorted({k.co[0] for fc in action.fcurves for k in fc.keyframe_points}) if action else [0]
first = keyed[0]
places = {}
for f in [int(x) for x in frames.split(",")]:
    # The frame of the file's time f / fps: the first key's frame is time 0.
    whole = int(first + f)
    scene.frame_set(whole, subframe=(first + f) - whole)
    places[f] = {pb.name: list(arm.matrix_world @ pb.head) for pb in arm.pose.bones}
with open(out, "w") as fh:
    json.dump({"first_key": first, "keys": len(keyed), "action": action.name if action else "",
               "meshes": sorted(o.name for o in scene.objects if o.type == "MESH"),
               "frames": places}, fh)
