import {LaunchEngine} from './browser.mjs';
import fs from 'node:fs';
const work = fs.mkdtempSync('/tmp/w15/lossy-');
const engine = await LaunchEngine('webkit', work);
let lost = 0, total = 0;
for (let round = 0; round < 6; round++) {
  const files = [];
  for (let i = 0; i < 5; i++) { const f = `${work}/r${round}-${i}.bin`; fs.writeFileSync(f, Buffer.concat([Buffer.from([0,0,0,0,0,0,0x2c,1,0,0]), Buffer.alloc(20000 + i, i)])); files.push(f); }
  const page = await engine.open('file:///work/wt15/build/web/settings-converter.html');
  await page.chooseFiles(files);
  await page.waitFor(() => document.querySelectorAll('#results li').length === 5 && !document.getElementById('status').textContent.startsWith('Converting'));
  await new Promise(r => setTimeout(r, 2000));
  const got = engine.downloads.Names().length;
  console.log('round', round, 'got', got, 'of 5');
  lost += 5 - got; total += 5;
  await page.close();
}
console.log('lost', lost, 'of', total);
await engine.close();
