// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { OutputPageRow } from './OutputPageRow';

// The drawer's output page row: no address until asked, then the address to copy (exactly what the
// studio holds) and Revoke.

afterEach(cleanup);

const ADDRESS = `http://127.0.0.1:8787/output#key=${'ab'.repeat(32)}`;

describe('the output page row', () => {
  it('offers the address to copy and revoke only once there is one', async () => {
    const onShow = vi.fn();
    const onRevoke = vi.fn();
    const copyText = vi.fn(() => Promise.resolve());
    const { rerender } = render(
      <OutputPageRow outputPage={{ status: 'off', address: '', problem: '' }} {...{ onShow, onRevoke, copyText }} />,
    );
    expect(screen.queryByRole('textbox', { name: 'Output page address' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Revoke' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Output page' }));
    expect(onShow).toHaveBeenCalledTimes(1);

    rerender(
      <OutputPageRow
        outputPage={{ status: 'on', address: ADDRESS, problem: '' }}
        {...{ onShow, onRevoke, copyText }}
      />,
    );
    expect(screen.getByRole('textbox', { name: 'Output page address' })).toHaveProperty('value', ADDRESS);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy' })));
    expect(copyText).toHaveBeenCalledWith(ADDRESS);
    expect(screen.getByRole('button', { name: 'Copied' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Revoke' }));
    expect(onRevoke).toHaveBeenCalledTimes(1);
  });
});
