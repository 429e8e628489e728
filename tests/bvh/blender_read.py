# Run inside Blender (blender -b --factory-startup --python-exit-code 1 --python THIS -- ARGS):
# imports a motion file and writes, for every frame, the world position of each bone's head and
# tail, as JSON.
#
#   ARGS: FILE.bvh OUT.json
#
# The importer keeps the file's axes apart from Blender's Z-up turn (axis_forward Z, axis_up Y), so a
# point (x, y, z) of the file lands at (-x, z, y); the caller turns them back.
import builtins
import json
import sys

import bpy
import io_anim_bvh.import_bvh as import_bvh

# Debian's importer opens the file with mode "rU", which this Python refuses.
import_bvh.open = lambda f, mode="r", *a, **k: builtins.open(f, mode.replace("U", ""), *a, **k)

bvh_path, out_path = sys.argv[sys.argv.index("--") + 1:][:2]
# The importer lengthens the scene to the file's frames, never shortens it.
bpy.context.scene.frame_start = 1
bpy.context.scene.frame_end = 1
bpy.ops.import_anim.bvh(filepath=bvh_path, rotate_mode="NATIVE", axis_forward="Z", axis_up="Y",
                        update_scene_fps=True, update_scene_duration=True)
arm = next(o for o in bpy.context.scene.objects if o.type == "ARMATURE")
scene = bpy.context.scene
# The frames the importer keyed (the scene may run one frame past them, and an action's frame
# range is never shorter than one frame, even with a single key).
keyed = {int(round(k.co[0])) for fc in arm.animation_data.action.fcurves for k in fc.keyframe_points}
first, last = min(keyed), max(keyed)
frames = {}
for frame in range(first, last + 1):
    scene.frame_set(frame)
    bones = {}
    for pb in arm.pose.bones:
        head = arm.matrix_world @ pb.head
        tail = arm.matrix_world @ pb.tail
        bones[pb.name] = [list(head), list(tail)]
    frames[frame - first] = bones
with open(out_path, "w") as f:
    json.dump({"fps": scene.render.fps, "fps_base": scene.render.fps_base,
               "frame_start": first, "frame_end": last,
               "frames": frames}, f)
