// Helpers shared by the test suites.
#pragma once

#include <memory>
#include <string>

#include "scoped_env.h"

namespace kptest {

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::wstring wpath() const;
    // Writes a file below the folder (parents made) and returns its full path.
    std::string Write(const std::string& relative, const std::string& bytes) const;

  private:
    std::string path_;
};

// Points HOME, XDG_CONFIG_HOME and XDG_DOCUMENTS_DIR into a fresh temporary folder for the
// lifetime of the object and restores the previous values afterwards.
class TempHome {
  public:
    TempHome();
    const TempDir& dir() const { return dir_; }
    std::string documents() const { return dir_.path() + "/Documents"; }
    std::string config() const { return dir_.path() + "/.config"; }

  private:
    TempDir dir_;
    ScopedEnv home_, config_, documents_;
};

std::string ReadFileBytes(const std::string& path);

// Puts one locale category (LC_ALL, LC_NUMERIC, ...) into German (de_DE.UTF-8) for the lifetime
// of the object, building the locale with localedef when the system has none installed; ok() is
// false when neither works. A German locale writes 1.5 as "1,5".
class GermanLocale {
  public:
    explicit GermanLocale(int category);
    ~GermanLocale();
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;
    bool ok() const { return ok_; }

  private:
    TempDir dir_;
    int category_;
    std::string saved_;
    bool ok_ = false;
};

}  // namespace kptest
