// A locale environment for tests: variables and the system's locale file as given.
#pragma once

#include <map>
#include <string>

#include "platform/language.h"

namespace kptest {

class FakeLocale : public plat::LocaleEnvironment {
public:
    std::map<std::string, std::string> vars;
    std::string systemFile;
    std::string Get(const char* name) const override {
        auto it = vars.find(name);
        return it == vars.end() ? std::string() : it->second;
    }
    std::string SystemLocaleFile() const override { return systemFile; }
};

}  // namespace kptest
