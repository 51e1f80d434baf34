/* The formula grammar. The parser computes values while it reduces; see
   CEvaluation. Its tables stay private to the library. */
%code top {
// Generated from parser.y; edit that file instead.
}
%code requires {
#include "formulon.h"
namespace formulon { class CEvaluation; }
}
%code {
#include "evaluation.h"

// After a syntax error the values on the stack mean nothing, so the
// operations are skipped and only the recovery runs on.
#define EVAL(operation) do { if (!ev.Skipping() && !(operation)) YYABORT; } while (0)

static void formulon_yyerror(formulon::CEvaluation& ev, const char*);
}

%define api.pure full
%define api.push-pull push
%define api.prefix {formulon_yy}
%define api.value.type {_expr}
%define parse.error custom
%parse-param {formulon::CEvaluation& ev}

%token IDENTIFIER CONSTANT STRING
%token LEFT_OP RIGHT_OP LE_OP GE_OP EQ_OP NE_OP AND_OP OR_OP

%left OR_OP
%left AND_OP
%left '|'
%left '^'
%left '&'
%left EQ_OP NE_OP
%left '<' '>' LE_OP GE_OP
%left LEFT_OP RIGHT_OP
%left '+' '-'
%left '*' '/' '%'

%start formula

%%

/* The whole formula's value becomes the result here. This reduction is a
   default one, so it happens before a surplus token that cannot follow a
   complete expression is even looked at. */
formula
  : expression                          { EVAL(ev.TopLevel($1)); }
  ;

expression
  : %empty                              { $$ = formulon::CEvaluation::Empty(); }
  | binary_expr
  | error                               { ev.IllegalExpression(); }
  ;

binary_expr
  : unary_expr
  | binary_expr '+' binary_expr         { EVAL(ev.Binary('+', $1, $3, $$)); }
  | binary_expr '-' binary_expr         { EVAL(ev.Binary('-', $1, $3, $$)); }
  | binary_expr '*' binary_expr         { EVAL(ev.Binary('*', $1, $3, $$)); }
  | binary_expr '/' binary_expr         { EVAL(ev.Binary('/', $1, $3, $$)); }
  | binary_expr '%' binary_expr         { EVAL(ev.Binary('%', $1, $3, $$)); }
  | binary_expr LEFT_OP binary_expr     { EVAL(ev.Binary(LEFT_OP, $1, $3, $$)); }
  | binary_expr RIGHT_OP binary_expr    { EVAL(ev.Binary(RIGHT_OP, $1, $3, $$)); }
  | binary_expr '<' binary_expr         { EVAL(ev.Binary('<', $1, $3, $$)); }
  | binary_expr '>' binary_expr         { EVAL(ev.Binary('>', $1, $3, $$)); }
  | binary_expr LE_OP binary_expr       { EVAL(ev.Binary(LE_OP, $1, $3, $$)); }
  | binary_expr GE_OP binary_expr       { EVAL(ev.Binary(GE_OP, $1, $3, $$)); }
  | binary_expr EQ_OP binary_expr       { EVAL(ev.Binary(EQ_OP, $1, $3, $$)); }
  | binary_expr NE_OP binary_expr       { EVAL(ev.Binary(NE_OP, $1, $3, $$)); }
  | binary_expr '&' binary_expr         { EVAL(ev.Binary('&', $1, $3, $$)); }
  | binary_expr '^' binary_expr         { EVAL(ev.Binary('^', $1, $3, $$)); }
  | binary_expr '|' binary_expr         { EVAL(ev.Binary('|', $1, $3, $$)); }
  | binary_expr AND_OP binary_expr      { EVAL(ev.Binary(AND_OP, $1, $3, $$)); }
  | binary_expr OR_OP binary_expr       { EVAL(ev.Binary(OR_OP, $1, $3, $$)); }
  ;

unary_expr
  : unary_operator unary_expr           { EVAL(ev.Unary($1.type, $2, $$)); }
  | postfix_expr
  ;

unary_operator
  : '+'                                 { $$ = formulon::CEvaluation::Operator('+'); }
  | '-'                                 { $$ = formulon::CEvaluation::Operator('-'); }
  | '~'                                 { $$ = formulon::CEvaluation::Operator('~'); }
  | '!'                                 { $$ = formulon::CEvaluation::Operator('!'); }
  ;

postfix_expr
  : primary_expr
  | postfix_expr postfix_operator       { EVAL(ev.Call($1, $2, $$)); }
  ;

postfix_operator
  : '(' argument_expression_list ')'    { $$ = $2; }
  | '(' ')'                             { $$ = formulon::CEvaluation::NoArguments(); }
  ;

argument_expression_list
  : binary_expr                         { EVAL(ev.FirstArgument($1, $$)); }
  | argument_expression_list ',' binary_expr { EVAL(ev.NextArgument($1, $3, $$)); }
  ;

primary_expr
  : IDENTIFIER
  | CONSTANT
  | STRING
  | '(' expression ')'                  { EVAL(ev.Parenthesized($2, $$)); }
  ;

%%

static int yyreport_syntax_error(const yypcontext_t*, formulon::CEvaluation& ev) {
  ev.SyntaxError();
  return 0;
}

// Bison reports nothing but a full stack here.
static void formulon_yyerror(formulon::CEvaluation& ev, const char*) { ev.StackOverflow(); }
