export function Hero({ items }: { items: string[] }) {
  // HACK: force a re-render until the store is fixed  // expect: todo-fixme-hack-marker
  return (
    <section style={{ color: "#3b82f6", marginTop: "48px" }}> {/* expect: raw-hex-color raw-px-spacing */}
      <h1>🚀 Launch faster</h1> {/* expect: ux-emoji-in-ui */}
      <p>Trusted by 10,000 teams</p> {/* expect: ux-trusted-by-cliche */}
      <p>Lorem ipsum dolor sit amet</p> {/* expect: ux-lorem-ipsum */}
      <div tabIndex={2} className="card shadow-2xl transition duration-700"> {/* expect: ux-positive-tabindex ux-heavy-drop-shadow ux-long-motion */}
        <img src="/hero.png" alt="hero" /> {/* expect: img-missing-loading */}
        {items.map((x, i) => <li key={i}>{x}</li>)} {/* expect: ux-list-index-key */}
        <button>Submit Data</button> {/* expect: ux-robotic-microcopy */}
      </div>
    </section>
  );
}
