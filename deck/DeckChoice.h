#pragma once

#include "serial/LineChoice.h"
#include "serial/PortChoice.h"

#include <optional>
#include <string>
#include <vector>

// Which port and which line every program sends on, chosen the same way by
// each: --port and --line, then CORVINA_PORT and CORVINA_LINE, then the
// settings file, then the build's defaults.
namespace corvina::deck {

struct DeckOptions {
    std::optional<std::string> port;  // --port's value
    std::optional<std::string> line;  // --line's value
    // What a faulty line of the settings file does: the services take
    // nothing of such a file, the tray program and corvina-send leave the
    // line out.
    serial::Faults faults = serial::Faults::VoidTheFile;
};

struct DeckChoice {
    serial::PortChoice port;
    serial::LineChoice line;
    // What is wrong with the settings file or CORVINA_LINE, each said once,
    // as messages; the choice goes on without it.
    std::vector<std::string> problems;
};

// Takes --port and --line (either as "NAME VALUE" or "NAME=VALUE") out of
// args, wherever they stand before a "--". False, with problem set, for one
// given wrong.
bool TakeDeckOptions(std::vector<std::string>& args, DeckOptions& options, std::string& problem);

// The choice of this process, from its options, environment and settings
// file.
DeckChoice ChooseDeck(const DeckOptions& options);

// Makes the choice the one that every send of this process uses.
void UseDeck(const DeckChoice& choice);

}  // namespace corvina::deck
