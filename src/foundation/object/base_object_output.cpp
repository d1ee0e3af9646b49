// The output operations of CBaseObject: format (bounded) and hand the text to
// the output channels with the level's colour.
#include "foundation/kernel/limits.h"
#include "foundation/kernel/output_channels.h"
#include "foundation/object/base_object.h"
#include "foundation/strings/format_args.h"

// Name must match a member declared in CBaseObject, since each use expands to that member's
// definition. The buffer is local to the call, so calls share no text.
#define CV_NARROW_OUTPUT(Name, colour)                       \
    void CBaseObject::Name(const char* format, ...)          \
    {                                                        \
        char text[kMessageSize];                             \
        CV_FORMAT_ARGS(text, format);                        \
        OutputMessage(colour, text);                         \
    }

// kMessageSize counts char16_t units here, so this buffer takes twice the stack bytes of the
// narrow one.
#define CV_WIDE_OUTPUT(Name, colour)                         \
    void CBaseObject::Name(const char16_t* format, ...)      \
    {                                                        \
        char16_t text[kMessageSize];                         \
        CV_FORMAT_ARGS(text, format);                        \
        OutputMessageW(colour, text);                        \
    }

// The class declares these three with a printf format attribute, so the compiler can check their
// arguments; the wide ones have no such check.
CV_NARROW_OUTPUT(Error, kColourError)
CV_NARROW_OUTPUT(Log, kColourLog)
CV_NARROW_OUTPUT(Status, kColourStatus)
CV_WIDE_OUTPUT(ErrorW, kColourError)
CV_WIDE_OUTPUT(LogW, kColourLog)
CV_WIDE_OUTPUT(StatusW, kColourStatus)

#undef CV_NARROW_OUTPUT
#undef CV_WIDE_OUTPUT
