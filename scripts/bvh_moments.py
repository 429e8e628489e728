# Renders a motion file at eight moments of a cycle, seen from the diver's right and from above,
# in Blender, headless, for the README's pictures of the ready-made swims:
#
#   blender -b --factory-startup --python-exit-code 1 --python scripts/bvh_moments.py -- \
#       FILE.bvh FIRST_FRAME FRAMES_PER_CYCLE OUT_PREFIX
#
# writes OUT_PREFIX-side-N.png and OUT_PREFIX-top-N.png for N = 0 .. 7, frame FIRST_FRAME + N W / 8.
# The figure is drawn as in bvh_render.py (rods from joint to joint, the blades in yellow); both
# cameras are placed once, from the whole cycle's reach, so the eight moments line up.
import builtins
import sys

import bpy
import io_anim_bvh.import_bvh as import_bvh
from mathutils import Vector

import_bvh.open = lambda f, mode="r", *a, **k: builtins.open(f, mode.replace("U", ""), *a, **k)

bvh_path, first, per_cycle, prefix = sys.argv[sys.argv.index("--") + 1:][:4]
first, per_cycle = int(first), int(per_cycle)
scene = bpy.context.scene
for obj in list(scene.objects):
    bpy.data.objects.remove(obj)
bpy.ops.import_anim.bvh(filepath=bvh_path, rotate_mode="NATIVE", axis_forward="Z", axis_up="Y",
                        update_scene_fps=True, update_scene_duration=True)
arm = next(o for o in scene.objects if o.type == "ARMATURE")


def material(name, rgb):
    m = bpy.data.materials.new(name)
    m.diffuse_color = (*rgb, 1.0)
    return m


body = material("body", (0.15, 0.25, 0.45))
far = material("far", (0.35, 0.45, 0.62))
fin = material("fin", (0.95, 0.75, 0.1))
far_fin = material("far_fin", (0.85, 0.5, 0.1))

frames = [first + n * per_cycle // 8 for n in range(8)]
reach = []
for f in frames:
    scene.frame_set(scene.frame_start + f)
    for pb in arm.pose.bones:
        reach += [arm.matrix_world @ pb.head, arm.matrix_world @ pb.tail]
centre = sum(reach, Vector()) / len(reach)
span = max((p - centre).length for p in reach)

scene.render.engine = "BLENDER_WORKBENCH"
scene.display.shading.light = "STUDIO"
scene.display.shading.color_type = "MATERIAL"
scene.display.shading.show_shadows = False
scene.render.resolution_x = 480
scene.render.resolution_y = 270
scene.world = bpy.data.worlds.new("world") if scene.world is None else scene.world
scene.world.color = (0.85, 0.92, 0.97)

cam_data = bpy.data.cameras.new("camera")
cam_data.type = "ORTHO"
cam_data.ortho_scale = 2.3 * span
cam = bpy.data.objects.new("camera", cam_data)
scene.collection.objects.link(cam)
scene.camera = cam
views = {
    # the diver's right is the file's -X, Blender's +X; up is Blender's +Z
    "side": (centre + Vector((4 * span, 0, 0)), Vector((0, 0, 1))),
    "top": (centre + Vector((0, 0, 4 * span)), Vector((0, 1, 0))),
}

for n, f in enumerate(frames):
    scene.frame_set(scene.frame_start + f)
    rods = []
    for pb in arm.pose.bones:
        head = arm.matrix_world @ pb.head
        tail = arm.matrix_world @ pb.tail
        length = (tail - head).length
        if length < 1e-3:
            continue
        is_fin = "FinBlade" in pb.name
        is_left = pb.name.startswith("l")  # the far side from the right
        bpy.ops.mesh.primitive_cylinder_add(vertices=12, radius=1.2 if is_fin else 3.0,
                                            depth=length, location=(head + tail) / 2)
        rod = bpy.context.active_object
        rod.rotation_mode = "QUATERNION"
        rod.rotation_quaternion = Vector((0, 0, 1)).rotation_difference(tail - head)
        if is_fin:
            rod.scale = (6.0, 0.6, 1.0)
        rod.data.materials.append((far_fin if is_left else fin) if is_fin else
                                  (far if is_left else body))
        rods.append(rod)
    for view, (place, up) in views.items():
        cam.location = place
        if view == "side":
            cam.rotation_euler = (centre - place).to_track_quat("-Z", "Y").to_euler()
        else:
            # looking down, the head to the right of the picture as in the side view
            cam.rotation_euler = (0.0, 0.0, 1.5708)
        scene.render.filepath = "%s-%s-%d.png" % (prefix, view, n)
        bpy.ops.render.render(write_still=True)
    for rod in rods:
        bpy.data.objects.remove(rod)
print("rendered %s at frames %s" % (bvh_path, frames))
