// Writes the package's licence notices (Debian's machine-readable copyright format): the notices of
// Nuvora's own code and of the C++ libraries compiled into the binaries (packaging/copyright.in), then
// one paragraph for every npm package that the interface's runtime dependencies bring into the
// embedded bundle, read from the lockfile and the installed package itself.
//   node scripts/licence-notices.mjs packaging/copyright.in OUT
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

// Texts that Debian ships in /usr/share/common-licenses are referred to there, as Debian's own
// packages do; the others are quoted from the package.
const COMMON_LICENSES = {
  'Apache-2.0': 'Apache-2.0',
  'MPL-2.0': 'MPL-2.0',
  'GPL-2.0': 'GPL-2',
  'GPL-3.0': 'GPL-3',
  'LGPL-2.1': 'LGPL-2.1',
  'LGPL-3.0': 'LGPL-3',
  'CC0-1.0': 'CC0-1.0',
};

// Standard texts for packages that name such a licence but ship no text; HOLDER is their author.
const STANDARD_TEXTS = new URL('../packaging/licence-texts/', import.meta.url);

const [template, out] = process.argv.slice(2);
if (!template || !out) {
  console.error('usage: node scripts/licence-notices.mjs TEMPLATE OUT');
  process.exit(2);
}

const lock = JSON.parse(readFileSync('package-lock.json', 'utf8'));
const runtime = Object.entries(lock.packages)
  .filter(([path, entry]) => path.startsWith('node_modules/') && !entry.dev)
  // Type declarations only: nothing of them reaches the bundle.
  .filter(([path]) => !path.startsWith('node_modules/@types/'))
  .map(([path]) => path)
  .sort();

// A DEP-5 text block: every line indented by one space, empty lines as " .".
const block = (text) =>
  text
    .replace(/\r/g, '')
    .trim()
    .split('\n')
    .map((line) => (line.trim() === '' ? ' .' : ` ${line.trimEnd()}`))
    .join('\n');

function licenceFile(dir) {
  const name = readdirSync(dir).find((file) => /^(licen[cs]e|copying)([-.][\w.-]+)?$/i.test(file));
  return name ? readFileSync(join(dir, name), 'utf8') : undefined;
}

// An SPDX expression as the copyright format writes it: "(A AND B)" -> "A and B".
const dep5Name = (spdx) => spdx.replace(/[()]/g, '').replace(/ AND /g, ' and ').replace(/ OR /g, ' or ');

// For a package without a licence file: each licence of the expression from Debian's common
// licences or from the standard texts; a licence with neither stops the build.
function standardTexts(licence, holder, meta) {
  const ids = licence.replace(/[()]/g, '').split(/ AND | OR /);
  return ids
    .map((id) => {
      if (COMMON_LICENSES[id])
        return `${id}: on Debian systems the complete text is in /usr/share/common-licenses/${COMMON_LICENSES[id]}.`;
      const file = new URL(id, STANDARD_TEXTS);
      if (existsSync(file)) return `${id}:\n\n${readFileSync(file, 'utf8').replace('HOLDER', holder)}`;
      throw new Error(`${meta.name} ${meta.version} (${id}) ships no licence text to quote`);
    })
    .join('\n\n');
}

function paragraph(path) {
  const meta = JSON.parse(readFileSync(join(path, 'package.json'), 'utf8'));
  const licence = typeof meta.license === 'string' ? meta.license : meta.license?.type;
  if (!licence) throw new Error(`${meta.name} ${meta.version} names no licence`);
  const text = licenceFile(path);
  const holders = text?.match(/^copyright\b.*$/gim)?.map((line) => line.trim()) ?? [];
  const author = typeof meta.author === 'string' ? meta.author : meta.author?.name;
  const copyright = holders.length ? holders.join('\n ') : `${author ?? `the ${meta.name} authors`}`;
  // Debian's common licences are referred to even where the package quotes them in full.
  const body = block(
    COMMON_LICENSES[licence] || !text ? standardTexts(licence, author ?? `the ${meta.name} authors`, meta) : text,
  );
  return [
    `Files: ${path}/*`,
    `Comment: npm package ${meta.name} ${meta.version}, bundled into the interface of nuvora`,
    `Copyright: ${copyright}`,
    `License: ${dep5Name(licence)}\n${body}`,
  ].join('\n');
}

for (const path of runtime) if (!existsSync(join(path, 'package.json'))) throw new Error(`${path} is not installed`);
const notices = [readFileSync(template, 'utf8').trimEnd(), ...runtime.map(paragraph)].join('\n\n') + '\n';
writeFileSync(out, notices);
