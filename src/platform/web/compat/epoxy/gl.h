// Web build only: OpenGL ES 3.0 (WebGL2) from the toolchain in place of libepoxy's loader.
#pragma once
#include <GLES3/gl3.h>
