// Test set-up: a WebAssembly kernel we emitted that the engine refused is a bug in its emitter, so
// the test during which it happened fails, with the module's text in the message.

import { afterEach, expect } from 'vitest';
import { takeRejectedKernels } from './kernel_loader';

afterEach(() => {
  const rejected = takeRejectedKernels();
  expect(rejected.map((kernel) => `${kernel.label}: ${kernel.message}\n${kernel.text}`)).toEqual([]);
});
