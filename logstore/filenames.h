// filenames.h -- the names of the files in the contest directory and of the supplied data,
// in one place; every part of the program names a file through these.
#pragma once

namespace kavrin {

inline constexpr char logFile[] = "160.txt";            // the contest log
inline constexpr char frequencyFile[] = "160frq.txt";   // the rig's frequency of each QSO of the log
inline constexpr char sortedLogFile[] = "160sort.txt";  // the log sorted by call (F4, printout)
inline constexpr char baseFile[] = "base.txt";          // every station ever worked, with its county
inline constexpr char dxccListFile[] = "dxcc.txt";      // the entities worked, in log order
inline constexpr char countyListFile[] = "county.txt";  // the counties worked, in log order
inline constexpr char resultFile[] = "result.txt";      // the score
inline constexpr char archiveFile[] = "kavrin.log";     // every QSO of every contest (F1)
inline constexpr char archiveFrequencyFile[] = "kavrin.frq"; // the frequencies of the archive's QSOs
inline constexpr char coloursFile[] = "farbe.set";      // the operator's colours
inline constexpr char settingsFile[] = "kavrin.cfg";    // the station's settings
inline constexpr char scratchFile[] = "temporer.txt";   // a log or list being rebuilt
inline constexpr char listScratchFile[] = "a";          // a list losing its last entry
inline constexpr char prefixTableFile[] = "PRFX.TXT";   // the prefix table
inline constexpr char prefixTableFileLower[] = "prfx.txt"; // the same under a lower-case name
inline constexpr char helpFile[] = "kavrind.hlp";       // the help text (Alt-H)
inline constexpr char scpListFile[] = "MASTER.SCP";     // known calls for the super check partial
inline constexpr char ctyFile[] = "cty.dat";            // the country file: positions and continents
inline constexpr char reportFile[] = "report.html";     // kavrind report
inline constexpr char archiveReportFile[] = "report-archive.html"; // kavrind report --archive
inline constexpr char checkpointFile[] = "kavrin.chk"; // how the files looked when last found sound
inline constexpr char lockFile[] = "kavrin.lock";      // the lock of the logger or a writing command
inline constexpr char backupFolder[] = "backup";        // dated copies, inside the contest directory

} // namespace kavrin
