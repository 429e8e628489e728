# Renders one frame of a motion file in Blender, headless, for the README:
#
#   blender -b --factory-startup --python-exit-code 1 --python scripts/bvh_render.py -- \
#       FILE.bvh FRAME OUT.png
#
# The file is imported as the README says (its own axes, 30 frames a second); each bone is drawn as
# a rod from its joint to the next, the fin blades in yellow, with Workbench's flat lighting, and
# seen from the diver's right side and a little above, so the kick reads as in the page's side view.
import builtins

import sys

import bpy
import io_anim_bvh.import_bvh as import_bvh
from mathutils import Vector

# Debian's importer opens the file with mode "rU", which this Python refuses.
import_bvh.open = lambda f, mode="r", *a, **k: builtins.open(f, mode.replace("U", ""), *a, **k)

bvh_path, frame, out_path = sys.argv[sys.argv.index("--") + 1:][:3]
scene = bpy.context.scene
for obj in list(scene.objects):
    bpy.data.objects.remove(obj)
scene.frame_start = 1
scene.frame_end = 1
bpy.ops.import_anim.bvh(filepath=bvh_path, rotate_mode="NATIVE", axis_forward="Z", axis_up="Y",
                        update_scene_fps=True, update_scene_duration=True)
arm = next(o for o in scene.objects if o.type == "ARMATURE")
scene.frame_set(scene.frame_start + int(frame))


def material(name, rgb):
    m = bpy.data.materials.new(name)
    m.diffuse_color = (*rgb, 1.0)
    return m


body = material("body", (0.15, 0.25, 0.45))
fin = material("fin", (0.95, 0.75, 0.1))
points = []
for pb in arm.pose.bones:
    head = arm.matrix_world @ pb.head
    tail = arm.matrix_world @ pb.tail
    points += [head, tail]
    length = (tail - head).length
    if length < 1e-3:
        continue
    is_fin = "FinBlade" in pb.name
    bpy.ops.mesh.primitive_cylinder_add(vertices=16, radius=1.2 if is_fin else 3.0, depth=length,
                                        location=(head + tail) / 2)
    rod = bpy.context.active_object
    rod.rotation_mode = "QUATERNION"
    rod.rotation_quaternion = Vector((0, 0, 1)).rotation_difference(tail - head)
    if is_fin:  # a blade: wide across, thin through
        rod.scale = (6.0, 0.6, 1.0)
    rod.data.materials.append(fin if is_fin else body)
    bpy.ops.mesh.primitive_uv_sphere_add(radius=3.5 if not is_fin else 1.5, location=head)
    bpy.context.active_object.data.materials.append(fin if is_fin else body)

# A camera at the diver's right, a little above, looking at the middle of the figure.
centre = sum(points, Vector()) / len(points)
span = max((p - centre).length for p in points)
cam_data = bpy.data.cameras.new("camera")
cam = bpy.data.objects.new("camera", cam_data)
scene.collection.objects.link(cam)
cam.location = centre + Vector((3.2 * span, 0.0, 0.9 * span))
cam.rotation_euler = (centre - cam.location).to_track_quat("-Z", "Y").to_euler()
cam_data.lens = 50
scene.camera = cam

scene.render.engine = "BLENDER_WORKBENCH"
scene.display.shading.light = "STUDIO"
scene.display.shading.color_type = "MATERIAL"
scene.display.shading.show_shadows = False
scene.render.resolution_x = 960
scene.render.resolution_y = 540
scene.render.film_transparent = False
scene.world = bpy.data.worlds.new("world") if scene.world is None else scene.world
scene.world.color = (0.85, 0.92, 0.97)
scene.render.filepath = out_path
bpy.ops.render.render(write_still=True)
print("rendered frame %s of %s to %s" % (frame, bvh_path, out_path))

