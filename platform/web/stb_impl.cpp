// The desktop links Debian's compiled stb library; the browser build compiles the two parts it
// uses (font rasterising, PNG writing) from the same headers.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
