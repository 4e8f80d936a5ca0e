/*
 * Takes the deck options out of the arguments, chooses port and line from them, then makes that
 * choice the process's own.
 */
#include "deck/DeckChoice.h"

namespace corvina::deck {

bool TakeDeckOptions(std::vector<std::string>& args, DeckOptions& options, std::string& problem) {
    // A wrong --port ends it here: && leaves --line unread and still in args.
    return serial::TakePortOption(args, options.port, problem) && serial::TakeLineOption(args, options.line, problem);
}

DeckChoice ChooseDeck(const DeckOptions& options) {
    DeckChoice choice;
    choice.port = serial::ChoosePort(options.port, options.faults);
    choice.line = serial::ChooseLine(options.line, options.faults);
    choice.problems = choice.port.problems;
    for (const std::string& problem : serial::ProblemsBeyond(choice.line, choice.port))
        choice.problems.push_back(problem);
    return choice;
}

void UseDeck(const DeckChoice& choice) {
    serial::UsePortDevice(choice.port.device);
    serial::UseLine(*choice.line.line);
}

}  // namespace corvina::deck
