// Runs inside the module on every thread: what page.js needs from its inside.
// The memory as it is now (it may have grown since the last look).
Module['quenmaraMemory'] = function () { return wasmMemory.buffer; };
