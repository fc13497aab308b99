// The game's entry: the window as a player sees it, or the headless runner (`--headless`).
#include <iostream>

#include "app/options.h"
#include "app/runner.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    hopper::app::ParseResult parsed = hopper::app::ParseOptions(args);
    if (!parsed.error.empty()) {
        std::cerr << "hopper: " << parsed.error << "\n";
        return 2;
    }
    if (parsed.options.help) {
        std::cout << hopper::app::Usage();
        return 0;
    }
    return hopper::app::Run(parsed.options, std::cout, std::cerr);
}
