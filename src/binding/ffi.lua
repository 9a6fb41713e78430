-- require "Quenvaro.ffi": Quenvaro.paint for LuaJIT's FFI buffers, through
-- the C interface (quenvaro.h) that the module itself exports, so that
-- nothing else is loaded.  paint(pixels, options) takes the options table
-- of Quenvaro.paint, reads it as strictly and raises the same messages,
-- all starting with "Quenvaro.paint: ".
--
-- Caveats:
-- - A cdata array (ffi.new("uint32_t[?]", n), a struct's array field) is
--   measured with ffi.sizeof and refused when short; so is a pointer to an
--   array ("uint32_t (*)[n]"), by the array it points at.  Any other cdata
--   pointer (LÖVE's getFFIPointer(), an SDL surface's pixels) cannot be
--   measured: it is trusted to point at stride x height words, as a light
--   userdata is.
-- - Nobody else may read or write the buffer during the call.
local ok, ffi = pcall(require, "ffi")
if not ok then
  error("Quenvaro.ffi needs LuaJIT's FFI, which " .. _VERSION .. " lacks: "
        .. 'use require "Quenvaro" and Quenvaro.paint', 2)
end

-- The C interface's declarations, as quenvaro.h has them between its two
-- "ffi" marks (a test holds the two equal).
ffi.cdef [[
/* ffi: begin */
/* What quenvaro_paint returns, and quenvaro_error.status. */
typedef enum quenvaro_status {
    QUENVARO_OK = 0,
    QUENVARO_ERROR_NULL_ARGUMENT = 1, /* the image is a null pointer */
    QUENVARO_ERROR_NULL_PIXELS = 2,   /* the pixels are a null pointer */
    QUENVARO_ERROR_MISALIGNED = 3,    /* the pixels are not 4-byte aligned */
    QUENVARO_ERROR_MISSING = 4,       /* width or height left unset */
    QUENVARO_ERROR_NOT_FINITE = 5,    /* an infinity or a NaN */
    QUENVARO_ERROR_RANGE = 6,         /* not a whole number in its range */
    QUENVARO_ERROR_CHOICE = 7,        /* an order, shape or ends not listed */
    QUENVARO_ERROR_BUFFER_SIZE = 8    /* fewer bytes than stride x height words */
} quenvaro_status;

/* The options, in the order Quenvaro.paint checks them. */
typedef enum quenvaro_option {
    QUENVARO_OPTION_NONE = -1,
    QUENVARO_OPTION_WIDTH = 0, QUENVARO_OPTION_HEIGHT = 1, QUENVARO_OPTION_STRIDE = 2,
    QUENVARO_OPTION_ORDER = 3, QUENVARO_OPTION_X = 4, QUENVARO_OPTION_Y = 5,
    QUENVARO_OPTION_W = 6, QUENVARO_OPTION_H = 7, QUENVARO_OPTION_SHAPE = 8,
    QUENVARO_OPTION_ANGLE = 9, QUENVARO_OPTION_SCALE = 10, QUENVARO_OPTION_ENDS = 11,
    QUENVARO_OPTION_REVERSE = 12, QUENVARO_OPTION_OFFSET = 13,
    QUENVARO_OPTION_SOFTNESS = 14, QUENVARO_OPTION_CYAN_SHIFT = 15,
    QUENVARO_OPTION_OPACITY = 16, QUENVARO_OPTION_CX = 17, QUENVARO_OPTION_CY = 18
} quenvaro_option;

/* The bytes of a pixel in memory, lowest address first. */
typedef enum quenvaro_order {
    QUENVARO_ORDER_BGRA = 0, /* the word 0xAARRGGBB on little-endian machines */
    QUENVARO_ORDER_RGBA = 1,
    QUENVARO_ORDER_ARGB = 2,
    QUENVARO_ORDER_ABGR = 3
} quenvaro_order;

typedef enum quenvaro_shape {
    QUENVARO_SHAPE_LINEAR = 0,
    QUENVARO_SHAPE_RADIAL = 1,
    QUENVARO_SHAPE_CONIC = 2
} quenvaro_shape;

typedef enum quenvaro_ends {
    QUENVARO_ENDS_REPEAT = 0,
    QUENVARO_ENDS_SATURATE = 1
} quenvaro_ends;

/* The image and the rectangle of it to paint.  The numbers are doubles, as
   Quenvaro.paint's are, and checked as strictly: each must be a whole
   number in its range.  A NaN means unset, as quenvaro_image_init leaves
   them: width and height must then be set; stride defaults to the width,
   x and y to 0, w and h to the image's right and bottom edges. */
typedef struct quenvaro_image {
    void *pixels;      /* pixel (0, 0), aligned to 4 bytes */
    uint64_t bytes;    /* bytes at pixels; UINT64_MAX: not known, trusted */
    double width, height;
    double stride;     /* words from one row to the next */
    int32_t order;     /* a quenvaro_order */
    double x, y, w, h;
} quenvaro_image;

/* The gradient: Quenvaro.paint's options of the same names, with its
   defaults from quenvaro_gradient_init.  Every number must be finite but
   opacity, cx and cy, where a NaN means unset: opacity 100, the centre in
   the rectangle's middle. */
typedef struct quenvaro_gradient {
    int32_t shape;     /* a quenvaro_shape: QUENVARO_SHAPE_LINEAR */
    double angle;      /* radians: 0 */
    double scale;      /* 1 */
    int32_t ends;      /* a quenvaro_ends: QUENVARO_ENDS_REPEAT */
    int32_t reverse;   /* non-zero: run the cycle the other way; 0 */
    double offset;     /* percent of one cycle: 0 */
    double softness;   /* percent: 100 */
    double cyan_shift; /* fraction of one cycle: 0 */
    double opacity;    /* percent, a whole number from 0 to 100: 100 */
    double cx, cy;     /* the radial and conic centre, in pixels from the
                          rectangle's top left: unset, its middle */
} quenvaro_gradient;

/* What a refused call was refused for: the option at fault and its value,
   and what the message says of the range. */
typedef struct quenvaro_error {
    int32_t status;    /* a quenvaro_status */
    int32_t option;    /* a quenvaro_option, or QUENVARO_OPTION_NONE */
    double value;      /* the option's value */
    double low, high;  /* QUENVARO_ERROR_RANGE: the whole numbers allowed */
    int64_t width, height, stride, x, y; /* as far as checked */
    uint64_t have, need; /* QUENVARO_ERROR_BUFFER_SIZE: bytes */
} quenvaro_error;

/* Every pointer and number unset, the order QUENVARO_ORDER_BGRA, the size
   not known. */
void quenvaro_image_init(quenvaro_image *image);

/* Quenvaro.paint's defaults. */
void quenvaro_gradient_init(quenvaro_gradient *gradient);

/* Checks everything, then repaints the rectangle in place, in the image's
   byte order, keeping each word's alpha byte; refused, it writes nothing
   and returns why (also in *error, when error is not null).  A null
   gradient paints with the defaults.  Safe from any number of threads at
   once, each with its own buffer. */
int quenvaro_paint(const quenvaro_image *image, const quenvaro_gradient *gradient,
                   quenvaro_error *error);

/* The message Quenvaro.paint gives for the error, without its
   "Quenvaro.paint: ", written as snprintf writes (at most size bytes, the
   last a NUL); returns the message's length. */
size_t quenvaro_error_message(const quenvaro_error *error, char *buffer, size_t size);

/* The name of a status ("QUENVARO_ERROR_RANGE"), or null for a number that
   names none. */
const char *quenvaro_status_name(int status);

/* The name of an option, Quenvaro.paint's key and the struct's field
   ("cyan_shift" for QUENVARO_OPTION_CYAN_SHIFT), or null for a number that
   names none. */
const char *quenvaro_option_name(int option);

/* The name of choice `index` of an option that takes one, as Quenvaro.paint
   spells it (QUENVARO_OPTION_SHAPE, QUENVARO_SHAPE_RADIAL: "radial"), or
   null past its last choice and for an option that takes none. */
const char *quenvaro_option_choice(int option, int index);

/* The library's QUENVARO_VERSION_NUMBER: a host checks it against the
   header it was built with. */
int quenvaro_version(void);
/* ffi: end */
]]

-- The module's own file: the one require "Quenvaro" loads.
local path, why = package.searchpath("Quenvaro", package.cpath)
if not path then error("Quenvaro.ffi: the module Quenvaro was not found:" .. why, 2) end
local C = ffi.load(path)

local kPaint = "Quenvaro.paint"

-- The options from the library's own list, in the order of quenvaro_option
-- (for a table of defaults); what each takes (its choices in the order of
-- their C enum, "number" for a double field, "boolean" for an int32_t one
-- that has no choices); and whether it is the image's field or the
-- gradient's, of the same name.
local names, takes, in_image = {}, {}, {}
do
  local probe = { quenvaro_image = ffi.new("quenvaro_image"),
                  quenvaro_gradient = ffi.new("quenvaro_gradient") }
  for o = 0, 255 do
    local name = C.quenvaro_option_name(o)
    if name == nil then break end
    name = ffi.string(name)
    local choices = {}
    while true do
      local choice = C.quenvaro_option_choice(o, #choices)
      if choice == nil then break end
      choices[#choices + 1] = ffi.string(choice)
    end
    local struct = ffi.offsetof("quenvaro_image", name) and "quenvaro_image" or "quenvaro_gradient"
    probe[struct][name] = 0.5  -- an int32_t field keeps 0
    names[#names + 1] = name
    in_image[name] = struct == "quenvaro_image"
    takes[name] = #choices > 0 and choices or probe[struct][name] == 0.5 and "number" or "boolean"
  end
end

-- A string quoted as Lua would read it back: its first 40 bytes, then "...".
local function quote(s)
  local shown = s:sub(1, 40):gsub('[%c"\\\127]', function(c)
    if c == '"' or c == "\\" then return "\\" .. c end
    if c == "\n" then return "\\n" end
    if c == "\t" then return "\\t" end
    return string.format("\\%03d", c:byte())
  end)
  return '"' .. shown .. (#s > 40 and '..."' or '"')
end

-- A value as a message shows it.
local function describe(v)
  local t = type(v)
  if t == "number" or t == "boolean" or t == "nil" then return tostring(v) end
  if t == "string" then return quote(v) end
  return "a " .. t
end

-- Raises as the module does: the message alone, no position before it.
local function fail(format, ...) error(kPaint .. ": " .. string.format(format, ...), 0) end

-- Each call makes its own image and gradient: an option's __index may
-- paint, or yield to a coroutine that paints, while the call is still
-- reading its options.  The error and its message are shared: only the C
-- side writes them, and no Lua code runs between that and the copy.
local image_t, gradient_t = ffi.typeof("quenvaro_image"), ffi.typeof("quenvaro_gradient")
local err = ffi.new("quenvaro_error")
local message = ffi.new("char[512]")
local unknown = ffi.new("uint64_t", 0) - 1  -- UINT64_MAX: a size not known, trusted

-- Option `name` set to v, checked on its own, into the call's image or
-- gradient.
local function read(image, gradient, name, v)
  local kind = takes[name]
  local into = in_image[name] and image or gradient
  if kind == "number" then
    if type(v) ~= "number" then fail('option "%s" must be a number (got %s)', name, describe(v)) end
    -- Here, in the table's order: a NaN in the image would read as unset.
    if v ~= v or v == math.huge or v == -math.huge then
      fail('option "%s" must be a finite number (got %s)', name, describe(v))
    end
    into[name] = v
  elseif kind == "boolean" then
    if type(v) ~= "boolean" then fail('option "%s" must be true or false (got %s)', name, describe(v)) end
    into[name] = v and 1 or 0
  else
    for i, choice in ipairs(kind) do
      if v == choice then into[name] = i - 1; return end
    end
    local listed = {}
    for i, choice in ipairs(kind) do listed[i] = '"' .. choice .. '"' end
    fail('option "%s" must be %s (got %s)', name,
         table.concat(listed, ", ", 1, #listed - 1) .. " or " .. listed[#listed], describe(v))
  end
end

-- LuaJIT's own check of an address that C may write through: it converts a
-- pointer or an array to void *, and refuses a pointer to const words, a
-- number, and a ctype object (which it holds as a number).
local function set_pixels(image, pixels) image.pixels = pixels end

-- What a cdata's C type declares, from LuaJIT's name of it: "array" for an
-- array ("unsigned int [75]", a [?] one made with a length, a struct's
-- array field "unsigned int (&)[75]"), "to array" for a pointer to an
-- array ("unsigned int (*)[5][15]"), "pointer" for any other pointer (to
-- a pointer to an array too), or nil.  Plain searches first: the usual
-- arrays and pointers cost no pattern.
local function declares(decl)
  local group = decl:find("(", 1, true)
  if not group then
    if decl:byte(-1) == 93 then return "array" end  -- "]"
    if decl:find("*", 1, true) then return "pointer" end  -- "unsigned int *const" too
    return nil
  end
  local inside = decl:match("^%(([^()]*)%)%[[^()]*%]$", group)
  if inside == "&" then return "array" end
  if inside and inside:find("^%*[%a ]*$") then return "to array" end
  if inside and inside:find("^%*[%*%a ]*$") then return "pointer" end  -- "(**)[4]"
  return nil
end

-- Points the image at a cdata buffer and sets its size, or refuses the
-- buffer.  An array is measured with ffi.sizeof.  A pointer to an array is
-- a pointer to its first word, and is measured by the array it points at,
-- unless that array's length is not known ("(*)[]"); any other pointer is
-- trusted.
local function buffer(image, pixels)
  if type(pixels) ~= "cdata" then
    fail("argument 1 is not a pixel buffer (got %s)", type(pixels))
  end
  local ctype = tostring(ffi.typeof(pixels))  -- "ctype<unsigned int (*)[75]>"
  local decl = ctype:sub(7, -2)
  local kind = declares(decl)
  if not kind then
    fail("argument 1 is not a pixel buffer (got %s, not a pointer or an array)", ctype)
  end
  if not pcall(set_pixels, image, pixels) then
    -- The qualifiers of the words themselves come before the first
    -- declarator ("const unsigned int *"; "unsigned int *const" is a
    -- constant pointer to words that may be written).
    local words = decl:match("^[^*&(%[]*")
    local qualifier = words:match("%f[%w_]const%f[^%w_]") or words:match("%f[%w_]volatile%f[^%w_]")
    if qualifier then
      fail("argument 1 is not a pixel buffer (got %s, whose words are %s: they are painted in place)",
           ctype, qualifier)
    end
    if tostring(pixels) == ctype then
      fail("argument 1 is not a pixel buffer (got the C type %s itself, not a cdata pointer or array)",
           ctype)
    end
    fail("argument 1 is not a pixel buffer (got %s, which LuaJIT does not pass as a void *)", ctype)
  end
  if kind == "array" then
    image.bytes = ffi.sizeof(pixels)
  elseif kind == "to array" and not decl:find("%)%[%??%]") then
    image.bytes = ffi.sizeof(pixels[0])  -- the array it points at; reads nothing
  else
    image.bytes = unknown
  end
end

-- paint(pixels, options): as Quenvaro.paint, for a cdata buffer.
local function paint(...)
  local n = select("#", ...)
  if n > 2 then fail("takes the pixels and a table of options (got %d arguments)", n) end
  local pixels, options = ...
  local image, gradient = image_t(), gradient_t()
  C.quenvaro_image_init(image)
  C.quenvaro_gradient_init(gradient)
  buffer(image, pixels)
  if type(options) ~= "table" then
    fail("argument 2 is not a table of options (got %s)", describe(options))
  end
  for k, v in pairs(options) do
    if type(k) ~= "string" or not takes[k] then
      fail("unknown option %s (set to %s)", describe(k), describe(v))
    end
    read(image, gradient, k, v)
  end
  -- A table of defaults behind the options: only the options it lacks are
  -- looked up, so its other keys are never refused.
  if getmetatable(options) ~= nil then
    for _, name in ipairs(names) do
      if rawget(options, name) == nil then
        local v = options[name]
        if v ~= nil then read(image, gradient, name, v) end
      end
    end
  end
  if C.quenvaro_paint(image, gradient, err) ~= 0 then
    C.quenvaro_error_message(err, message, 512)
    error(kPaint .. ": " .. ffi.string(message), 0)
  end
end

return { paint = paint, C = C }
