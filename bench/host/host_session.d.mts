import type { Browser, Page } from '@playwright/test';

export const HOST_BINARY: string;

export function withHost<T>(
  work: (session: { page: Page; browser: Browser; hostPid: number }) => Promise<T>,
  options?: { chromiumFlags?: string[] },
): Promise<T>;
