// prefixes.cpp -- `kavrind prefixes`: a new prefix table PRFX.TXT from a newer cty.dat, checked
// before it is written, into the contest directory or the file of -o.
#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "app/commands.h"

namespace kavrin {

namespace {

constexpr std::string_view prefixesUsage = "usage: kavrind prefixes [-o FILE] CTY.DAT [MASTER.SCP]";

// The text of an input file named on the command line (relative to the working directory).
bool readInput(Platform& p, const std::string& file, std::string& text, std::ostream& err) {
  const std::string path = std::filesystem::absolute(file).string();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    err << "kavrind prefixes: cannot read " << file << "; nothing written\n";
    return false;
  }
  text = readWholeFile(p, path);
  return true;
}

} // namespace

int prefixesCommand(Platform& p, const Config& c, const CommandArgs& args, std::ostream& out, std::ostream& err) {
  std::string output;
  std::vector<std::string> inputs;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o" || a == "--output") {
      if (i + 1 >= args.size()) {
        err << "kavrind prefixes: " << a << " needs a value\n" << prefixesUsage << "\n";
        return exitUsage;
      }
      output = args[++i];
    } else if (a.starts_with("--output=")) {
      output = a.substr(9);
    } else if (a.size() > 1 && a[0] == '-') {
      err << "kavrind prefixes: unknown argument " << a << "\n" << prefixesUsage << "\n";
      return exitUsage;
    } else {
      inputs.push_back(a);
    }
  }
  if (inputs.empty() || inputs.size() > 2) {
    err << "kavrind prefixes: " << (inputs.empty() ? "no cty.dat given" : "too many files") << "\n"
        << prefixesUsage << "\n";
    return exitUsage;
  }

  std::string ctyText, callText;
  if (!readInput(p, inputs[0], ctyText, err)) return exitProblems;
  if (inputs.size() == 2 && !readInput(p, inputs[1], callText, err)) return exitProblems;
  // Without a MASTER.SCP named, the one the live checks use (scp-file, the contest
  // directory's, else the system's) weighs what a full section leaves out: without any, the
  // table is made blind and is worse than the supplied one.
  std::string callsFrom = inputs.size() == 2 ? inputs[1] : scpFilePath(p, c.scpFile, c.systemScpFile);
  if (inputs.size() < 2 && !callsFrom.empty()) callText = readWholeFile(p, callsFrom);
  CtyFile cty;
  try {
    cty = parseCtyDat(ctyText);
  } catch (const std::invalid_argument& e) {
    err << "kavrind prefixes: " << inputs[0] << " " << e.what() << "; nothing written\n";
    return exitProblems;
  }
  PrefixTableBuild table;
  try {
    table = buildPrefixTable(cty, parseCallList(callText));
  } catch (const std::runtime_error& e) {
    err << "kavrind prefixes: no table can be made of " << inputs[0] << ": " << e.what() << "; nothing written\n";
    return exitProblems;
  }
  if (callsFrom.empty())
    out << "no MASTER.SCP given or found: no calls weigh what a full section leaves out\n";
  else
    out << "calls of " << callsFrom << (inputs.size() == 2 ? "" : " (found)") << " weigh what a full section leaves out\n";
  for (const std::string& line : table.report) out << line << "\n";

  // Into the contest directory by its own name, so that its rules for files hold.
  std::string shown = output.empty() ? dataPath(p, "PRFX.TXT") : output;
  if (output.empty())
    writeWholeFile(p, "PRFX.TXT", table.bytes);
  else
    writeWholeFile(p, std::filesystem::absolute(output).string(), table.bytes);
  out << "wrote " << shown << ": " << table.records << " records, " << table.entries << " entries, "
      << table.fillers << " fillers\n";
  if (cty.version.empty())
    out << "cty.dat names no version (=VERyyyymmdd): the table names none\n";
  else if (!table.versionKept)
    out << "cty.dat version " << cty.version << " (no free record of the table keeps it)\n";
  else
    out << "cty.dat version " << cty.version << "\n";
  return 0;
}

} // namespace kavrin
