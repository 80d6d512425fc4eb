/** Raised when a connect is ended by `disconnect` before it completed. */
export class ConnectCancelled extends Error {
  constructor() {
    super('Connection cancelled.');
    this.name = 'ConnectCancelled';
  }
}
