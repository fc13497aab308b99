// The cipher primitives of the browser build, from node-forge: only the modules the game calls
// (DES, AES, SHA-1 and the byte helpers), bundled by esbuild into one script that the game's
// loader runs first. Bytes travel as Uint8Array; key and block sizes are checked by the caller.
const forge = require('node-forge/lib/forge');
require('node-forge/lib/des');
require('node-forge/lib/aes');
require('node-forge/lib/sha1');
require('node-forge/lib/util');

const raw = forge.util.binary.raw;

function run(name, key, iv, input, decrypt) {
  const k = forge.util.createBuffer(raw.encode(key));
  const c = decrypt ? forge.cipher.createDecipher(name, k) : forge.cipher.createCipher(name, k);
  c.start(iv ? { iv: raw.encode(iv) } : {});
  c.update(forge.util.createBuffer(raw.encode(input)));
  // A decipher whose padding does not check out reports failure here instead of giving garbage.
  if (!c.finish()) return null;
  return raw.decode(c.output.getBytes());
}

globalThis.HopperCrypto = {
  cipher: run,
  sha1(data) {
    const md = forge.md.sha1.create();
    md.update(raw.encode(data));
    return raw.decode(md.digest().getBytes());
  },
  base64Encode(data) {
    return forge.util.encode64(raw.encode(data));
  },
  // The text's form is checked by the caller; this only decodes.
  base64Decode(text) {
    return raw.decode(forge.util.decode64(text));
  },
  randomBytes(count) {
    const out = new Uint8Array(count);
    globalThis.crypto.getRandomValues(out);
    return out;
  },
};
