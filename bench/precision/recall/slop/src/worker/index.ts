export interface Env {
  SESSIONS: KVNamespace; // expect: kv-binding-usage
  DATABASE_URL: string;
}

export default {
  async fetch(req: Request, env: Env, ctx: ExecutionContext) {
    const e = { ...env, strict: true }; // expect: cf-env-spread-secrets
    const wu = ctx.waitUntil; // expect: waituntil-bare-method-ref
    const url = process.env.DATABASE_URL; // expect: process-env-access
    const cached = await env.SESSIONS_KV.get("k"); // expect: kv-binding-usage
    const digest = createHash("md5").update(url ?? "").digest("hex"); // expect: weak-hash-algorithm
    console.log("user", e.user.email, req.url); // expect: pii-in-logs console-log-debug
    const stripe = "sk_live_abcdefghijkl"; // expect: live-secret-literal
    const q = `SELECT SUM(amount) FROM ledger WHERE user_id = $1 FOR UPDATE`; // expect: sql-for-update-aggregate
    return new Response(String(cached) + digest + stripe + q + String(wu));
  },
};
