// readback.js -- reads an ADIF file with the adif-parser-ts package and prints what it found,
// one field a line: "header<TAB>name<TAB>value", then "record N<TAB>name<TAB>value".
'use strict';
const fs = require('fs');
const { AdifParser } = require('adif-parser-ts');

const parsed = AdifParser.parseAdi(fs.readFileSync(process.argv[2], 'utf8'));
const out = [];
for (const [name, value] of Object.entries(parsed.header || {})) out.push(`header\t${name}\t${value}`);
(parsed.records || []).forEach((record, i) => {
  for (const [name, value] of Object.entries(record)) out.push(`record ${i + 1}\t${name}\t${value}`);
});
process.stdout.write(out.join('\n') + '\n');
