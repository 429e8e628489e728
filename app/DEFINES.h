/* Ids shared by the resource script (resources/KICKPOSE.rc) and the program (app/KICKPOSE.cc).
   Plain C preprocessor definitions only, so that windres reads this file too. */
#ifndef KICKPOSE_APP_DEFINES_H
#define KICKPOSE_APP_DEFINES_H

/* Menu bar of the main window: its two commands. */
#define CM_EXIT 256      /* "e&xit" */
#define CM_MAKEPOSES 257 /* "&make a set of ..." */
#define CM_MOTION 258    /* "mo&tion settings...": the dialog "BOX2" */
/* After them, the "options" menu: what the next set also holds, each a check mark; item CM_BVH + k
   is the k-th optional file the program offers (MenuFiles() in app/poseset.h, whose menu texts the
   resource test checks these against). */
#define CM_BVH 259 /* "BVH motion (Blender, DAZ Studio, games)" */
#define CM_P2Z 260 /* "compressed poses (.p2z)" */
#define CM_GLB 261 /* "glTF 2.0 diver and swim (game engines, three.js)" */

/* Settings dialog "BOX1": the texts and the edit fields, in tab order. */
#define ID_STARTNOTE 40    /* the note on the left leg at the start of a cycle */
#define ID_WAVELENGTH_T 20 /* frames per swim cycle */
#define ID_WAVELENGTH 21
#define ID_NCYCLES_T 22 /* how many swim cycles */
#define ID_NCYCLES 23
#define ID_STARTOMIT_T 24 /* quarters left off the start */
#define ID_STARTOMIT 25
#define ID_ENDOMIT_T 26 /* quarters left off the end */
#define ID_ENDOMIT 27
#define ID_DOWNLEG_T 28 /* extreme forward hip bending */
#define ID_DOWNLEG 29
#define ID_UPLEG_T 30 /* extreme backward hip bending */
#define ID_UPLEG 31
#define ID_BENDFIN_T 32 /* extreme fin blade bending */
#define ID_BENDFIN 33
/* The two push buttons are IDOK (1, "accept") and IDCANCEL (2, "cancel"). */
#define ID_PREVIEW 41     /* the preview pane, playing the kick of the fields' values */
#define ID_PREVIEWNOTE 42 /* under it: why it shows other settings than the fields, or nothing */

/* "WAITING", shown while the make command waits for another run to finish writing into a folder;
   its push button is IDCANCEL ("cancel"), which ends the wait. */
#define ID_WAITTEXT 50 /* "waiting for another kickpose run to finish writing into FOLDER" */

/* Motion dialog "BOX2": each prompt, then its field (the prompt's id plus one), in tab order. */
#define ID_KICK_T 60
#define ID_KICK 61 /* kick style: a drop-down list */
#define ID_KNEE_T 62
#define ID_KNEE 63 /* knee bend */
#define ID_ANKLE_T 64
#define ID_ANKLE 65 /* ankle turn */
#define ID_CURVE_T 66
#define ID_CURVE 67 /* curve of the keys: a drop-down list */
/* The check boxes of what the set also holds: ID_BVH + k for the k-th optional file the program
   offers, as the "options" menu's items; their texts are filled in from the table. */
#define ID_BVH 68 /* check box: the set also holds the BVH motion file */
#define ID_P2Z 69 /* check box: the poses compressed, as .p2z */
#define ID_GLB 70 /* check box: the set also holds the glTF file */
/* The further motion settings, each prompt then its field, and the ready-made swims' list. */
#define ID_FINS_T 80
#define ID_FINS 81 /* fin blades: a drop-down list, its first item empty (the kick's own) */
#define ID_ARMS_T 82
#define ID_ARMS 83 /* arms held: a drop-down list, its first item empty (the kick's own) */
#define ID_SPEED_T 84
#define ID_SPEED 85 /* speed through the water */
#define ID_SWIM_T 86
#define ID_SWIM 87 /* ready-made swim: a drop-down list, its first item empty (none) */

#endif
