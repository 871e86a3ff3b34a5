// kelcfg_messages.h - the plain-English text of each report of the
// configuration reader, by error number (internal).  The parameters of a
// report fill the %s places in order.
#ifndef KEL_CFG_MESSAGES_H
#define KEL_CFG_MESSAGES_H

#include <cstdint>

struct kel_cfg_message {
    uint32_t number;
    const char *text;
};

inline constexpr kel_cfg_message kel_cfg_messages[] = {
    {0x01040601, "%s: a list operation of the configuration reader failed."},
    {0x01040602, "%s: no memory is left for the configuration reader."},
    {0x01040603, "%s: the configuration file '%s' cannot be opened."},
    {0x01040604, "%s: the configuration handle is no longer attached to a file."},
    {0x01040605, "%s: the configuration file name '%s' is too long."},
    {0x01040606, "The configuration file '%s' cannot be read."},
    {0x01040607, "%s: the configuration has no section '%s'."},
    {0x01040007, "%s: the include '%s' names no earlier section, or the section itself."},
    {0x01040008, "Syntax error in the configuration file '%s' at line %s near '%s'."},
    {0x01040009, "%s: a forced drop found other handles still open on the file."},
};

// The text of `number`, or null when the reader has no such report.
inline const char *kel__cfg_message_text(uint32_t number) {
    for (const kel_cfg_message &m : kel_cfg_messages)
        if (m.number == number) return m.text;
    return nullptr;
}

#endif  // KEL_CFG_MESSAGES_H
