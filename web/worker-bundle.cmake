# cmake -DOUT=FILE -DPARTS="a.js|b.js|..." -P worker-bundle.cmake
# Writes FILE: one function, kickposeWorker(self), whose body is the parts one after the other.  The
# page starts its workers from that function's own text (a Blob of it, given the worker's self), so
# that a page opened from disk, which may start no worker from a file, starts them too; and it runs
# it in its own thread given a stand-in for the worker's self.
set(text "// Made by web/worker-bundle.cmake from: the zip writer (fflate), the program's core and\n")
string(APPEND text "// web/worker.js.  The page starts its workers from this function's text.\n")
string(APPEND text "function kickposeWorker(self) {\n")
string(REPLACE "|" ";" parts "${PARTS}")
foreach(part IN LISTS parts)
  file(READ ${part} body)
  string(APPEND text "${body}\n")
endforeach()
string(APPEND text "}\n")
file(WRITE ${OUT} "${text}")
