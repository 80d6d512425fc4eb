// Builds the shown-size copies of the studio's pictures (see studio/core/catalogues/thumbnails.ts)
// from ui/assets/public/ with ImageMagick: into the build output, and on request in the dev server.
import { execFile } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import type { Plugin } from 'vite';
import {
  THUMBNAIL_RULES,
  thumbnailRuleFor,
  thumbnailSource,
  thumbnailUrl,
} from '../../studio/core/catalogues/thumbnails.ts';

const run = promisify(execFile);
const CONVERT = process.env.NUVORA_CONVERT ?? '/usr/bin/convert';

/** Public paths of every picture under publicDir that has a thumbnail rule. */
export function thumbnailSources(publicDir: string): string[] {
  return THUMBNAIL_RULES.flatMap((rule) => {
    const full = join(publicDir, rule.source);
    if (!rule.source.endsWith('/')) return statSync(full, { throwIfNoEntry: false }) ? [rule.source] : [];
    return readdirSync(full)
      .sort()
      .map((name) => rule.source + name)
      .filter((path) => thumbnailUrl(path) !== path);
  });
}

/** Scales one picture so its longest side is `size`, keeping its format; bytes are stable per input. */
export async function makeThumbnail(file: string, size: number): Promise<Buffer> {
  const png = /\.png$/i.test(file);
  const format = png
    ? ['-define', 'png:color-type=6', 'png:-']
    : ['-sampling-factor', '4:2:0', '-quality', '85', 'jpg:-'];
  const { stdout } = await run(CONVERT, [file, '-resize', `${size}x${size}>`, '-strip', ...format], {
    encoding: 'buffer',
    maxBuffer: 16 << 20,
  });
  return stdout;
}

function ruleSize(path: string): number {
  return thumbnailRuleFor(path)?.size ?? 0;
}

export function thumbnailsPlugin(publicDir: string): Plugin {
  return {
    name: 'nuvora-thumbnails',
    async generateBundle() {
      for (const path of thumbnailSources(publicDir)) {
        const source = await makeThumbnail(join(publicDir, path), ruleSize(path));
        this.emitFile({ type: 'asset', fileName: thumbnailUrl(path).slice(1), source });
      }
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const source = thumbnailSource((req.url ?? '').split('?')[0]);
        if (!source) return next();
        makeThumbnail(join(publicDir, source), ruleSize(source)).then(
          (bytes) => {
            res.setHeader('Content-Type', /\.png$/i.test(source) ? 'image/png' : 'image/jpeg');
            res.end(bytes);
          },
          (error: unknown) => next(error),
        );
      });
    },
  };
}
