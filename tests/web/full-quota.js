// A full IndexedDB quota as the browser reports it: the writes are taken,
// then their transaction aborts with QuotaExceededError. Injected into a
// check's page.
IDBObjectStore.prototype.put = ((put) => {
  const failing = new WeakSet();
  return function() {
    const request = put.apply(this, arguments);
    const transaction = this.transaction;
    if (!failing.has(transaction)) {
      failing.add(transaction);
      Object.defineProperty(transaction, 'error', {
        value: new DOMException('The quota has been exceeded.', 'QuotaExceededError')});
      queueMicrotask(() => transaction.abort());
    }
    return request;
  };
})(IDBObjectStore.prototype.put);
